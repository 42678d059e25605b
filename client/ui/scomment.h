// Editing a job's comment.
#pragma once
#include <string>

#include "platform/ui/uiforms.h"
#include "platform/ui/uistdctrls.h"

class TfrmComment : public TForm {
  public:
    explicit TfrmComment(TComponent* AOwner);
    const char* ClassName() const override { return "TfrmComment"; }

    TMemo* mmComment;
    TButton* Button1;
    TButton* Button2;

    void FormCreate(TObject* Sender);
};

// Shows `comment` for editing; on OK stores the text without blanks and control characters at
// either end and returns true; otherwise leaves `comment` as it was.
bool ShowCommentDialog(std::string& comment);
