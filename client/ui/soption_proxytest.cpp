// The "Test" button of the preferences dialog's Advanced page: the proxy in the boxes is asked
// for a tunnel while the dialog keeps painting and taking input.
#include "client/core/qproxytest.h"
#include "client/ui/soption.h"
#include "platform/ui/uiforms.h"

void TfrmOption::btTestClick(TObject*) {
    Screen()->SetCursor(crHourGlass);
    try {
        QProxyFields fields;
        fields.server = edProxyServer->Text();
        fields.port = edProxyPort->Text();
        fields.user = edProxyUser->Text();
        fields.password = edProxyPass->Text();
        fields.enabled = cbProxy->Checked();
        QProxyTest test;
        test.ShowStatus = [this](const std::string& text) { edProxyStatus->SetCaption(text); };
        test.ProcessMessages = [] { Application()->ProcessMessages(); };
        test.Run(fields);
    } catch (...) {
        // The label keeps its last text; the cursor and the window come back all the same.
    }
    Screen()->SetCursor(crDefault);
    BringToFront();
}
