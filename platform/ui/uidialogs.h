// File dialogs, message boxes and the clipboard, each through a service that the wx backend
// installs; tests install the scripted doubles.
#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/uiclasses.h"

class TCustomForm;

using TOpenOptions = uint32_t;
constexpr TOpenOptions ofOverwritePrompt = 2;
constexpr TOpenOptions ofHideReadOnly = 4;
constexpr TOpenOptions ofAllowMultiSelect = 0x200;
constexpr TOpenOptions ofPathMustExist = 0x800;
constexpr TOpenOptions ofFileMustExist = 0x1000;
constexpr TOpenOptions ofEnableSizing = 0x800000;

class TOpenDialog : public TComponent {
  public:
    explicit TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}
    const char* ClassName() const override { return "TOpenDialog"; }
    std::string FileName;
    std::string Filter;  // "Console Log|*.log|All Files|*.*"
    int FilterIndex = 1;
    std::string DefaultExt;  // added (after a ".") to a chosen name without an extension
    std::string InitialDir;
    std::string Title;
    TOpenOptions Options = 0;
    // Every file chosen, in the order the dialog gave them; FileName is the first. With
    // ofAllowMultiSelect the user may choose several.
    TStringList Files;
    // Shows the dialog; true with FileName and Files set when the user accepted.
    virtual bool Execute();

  protected:
    virtual bool IsSave() const { return false; }
};

class TSaveDialog : public TOpenDialog {
  public:
    explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}
    const char* ClassName() const override { return "TSaveDialog"; }

  protected:
    bool IsSave() const override { return true; }
};

// The colour dialog: Execute shows it opened at Color; true with Color set when the user
// accepted.
using TColorDialogOptions = uint32_t;
constexpr TColorDialogOptions cdFullOpen = 1;

class TColorDialog : public TComponent {
  public:
    explicit TColorDialog(TComponent* AOwner) : TComponent(AOwner) {}
    const char* ClassName() const override { return "TColorDialog"; }
    TColor Color = clBlack;
    TColorDialogOptions Options = 0;
    virtual bool Execute();
};

// Message box flags and answers.
constexpr uint32_t MB_OK = 0x00;
constexpr uint32_t MB_OKCANCEL = 0x01;
constexpr uint32_t MB_YESNOCANCEL = 0x03;
constexpr uint32_t MB_YESNO = 0x04;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONHAND = MB_ICONERROR;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// In place of MessageBoxA: the answer (IDOK, IDCANCEL, IDYES, IDNO).
int MessageBox(TCustomForm* owner, const std::string& text, const std::string& caption,
               uint32_t flags);

class TDialogService {
  public:
    virtual ~TDialogService() = default;
    // Shows a file dialog; true with the chosen path in `path`.
    virtual bool FileDialog(TCustomForm* owner, const TOpenDialog& dialog, bool save,
                            std::string& path) = 0;
    // The same for a dialog that may return several files (ofAllowMultiSelect); true with at
    // least one path. A service without its own takes FileDialog's one path.
    virtual bool FileDialogFiles(TCustomForm* owner, const TOpenDialog& dialog, bool save,
                                 std::vector<std::string>& paths);
    virtual int MessageBox(TCustomForm* owner, const std::string& text, const std::string& caption,
                           uint32_t flags) = 0;
    // In place of ChooseColor: true with the chosen colour in `color`. Without a service of its
    // own the dialog is cancelled.
    virtual bool ColorDialog(TCustomForm* owner, bool fullOpen, TColor& color);
};
// The installed service; a scripted one (answering cancel and the default button) otherwise.
TDialogService& DialogService();
void SetDialogService(TDialogService* service);

// Answers from scripts and records the questions: each file dialog takes the next entry of
// Files (none: cancel; several paths of a multi-select are separated by tabs), each colour
// dialog the next entry of Colors (none: cancel), each message box the next entry of Answers (none:
// the default button, IDNO for a Yes/No question with MB_DEFBUTTON2, else IDOK or IDYES).
class TScriptedDialogs : public TDialogService {
  public:
    struct Message {
        std::string Text, Caption;
        uint32_t Flags;
    };
    std::deque<std::optional<std::string>> Files;
    std::deque<std::optional<TColor>> Colors;
    std::deque<int> Answers;
    std::vector<Message> Messages;
    std::vector<std::string> FileFilters;
    bool FileDialog(TCustomForm* owner, const TOpenDialog& dialog, bool save,
                    std::string& path) override;
    bool FileDialogFiles(TCustomForm* owner, const TOpenDialog& dialog, bool save,
                         std::vector<std::string>& paths) override;
    int MessageBox(TCustomForm* owner, const std::string& text, const std::string& caption,
                   uint32_t flags) override;
    bool ColorDialog(TCustomForm* owner, bool fullOpen, TColor& color) override;
};

// The clipboard's text.
class TClipboardService {
  public:
    virtual ~TClipboardService() = default;
    virtual bool GetText(std::string& text) = 0;  // false when it holds no text
    virtual bool SetText(const std::string& text) = 0;
};
// A clipboard held in memory (the default without a backend).
class TMemoryClipboard : public TClipboardService {
  public:
    std::optional<std::string> Content;
    bool GetText(std::string& text) override;
    bool SetText(const std::string& text) override;
};
TClipboardService& ClipboardService();
void SetClipboardService(TClipboardService* service);

// In place of the clipboard-viewer chain: the desktop tells of every new owner of the
// clipboard, a copy in any program (this one too), the same text copied again included.
class TClipboardWatch {
  public:
    virtual ~TClipboardWatch() = default;
    // Calls `onChange` for each change from now on, on the user-interface thread and from the
    // event loop (never inside the desktop's own notice), so that it may read the clipboard and
    // show a modal dialog. A second Start replaces the first. False when no change can be seen.
    virtual bool Start(std::function<void()> onChange) = 0;
    // No further calls, not even for a change already told of but not yet delivered.
    virtual void Stop() = 0;
};
// The installed watch; a recording one when none was installed.
TClipboardWatch& ClipboardWatch();
void SetClipboardWatch(TClipboardWatch* watch);

// Records starts and stops ("start", "stop") and delivers the changes a test makes.
class TClipboardWatchRecorder : public TClipboardWatch {
  public:
    std::vector<std::string> Calls;
    bool Start(std::function<void()> onChange) override;
    void Stop() override;
    bool Watching() const { return bool(FOnChange); }
    // A change, as the desktop would tell it: the handler runs while the watch is started.
    void Change();

  private:
    std::function<void()> FOnChange;
};

class TClipboard {
  public:
    std::string AsText() const;
    void SetAsText(const std::string& text) const;
    bool HasText() const;
};
TClipboard* Clipboard();
