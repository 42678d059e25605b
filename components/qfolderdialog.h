// The folder picker component, and the component that makes the program start with the
// desktop session.
#pragma once
#include <string>

#include "platform/ui/uiclasses.h"

class QFolderDialog : public TComponent {
  public:
    explicit QFolderDialog(TComponent* AOwner) : TComponent(AOwner) {}
    const char* ClassName() const override { return "QFolderDialog"; }
    // In: the folder to open at; out: the chosen folder, ending in "/".
    std::string Folder;
    std::string Title;
    // Shows the picker modally; true when a folder was chosen (then in Folder).
    bool Execute();
};

class QAutoRun : public TComponent {
  public:
    explicit QAutoRun(TComponent* AOwner) : TComponent(AOwner) {}
    const char* ClassName() const override { return "QAutoRun"; }
    std::string Params;
    // The entry's name; nothing is touched while it is empty.
    std::string Title;
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v);
    // Writes or removes the autostart entry as Enabled says.
    void Apply();
    void Loaded() override;

  private:
    bool FEnabled = false;
};
