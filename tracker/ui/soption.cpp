/*
 * Builds the tracker's options form and moves settings between it and a QTracker service.
 * LoadFromTracker copies the service's values into the fields under the service lock. Edits to the
 * address, port and path fields refresh the two URL preview labels. SaveToTracker parses the
 * fields back, falling back to defaults for text that is not a number, then closes the listener
 * and writes the config file. ShowTrackerOptionDialog creates one form on first use, keeps it in a
 * file-level pointer, and runs load, modal show and save in that order.
 */
#include "tracker/ui/soption.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "toolkit/qsocket.h"
#include "tracker/core/qtracker.h"
#include "tracker/ui/crashbox.h"

namespace {

// The single dialog, reused across calls; null until the first ShowTrackerOptionDialog and again
// after FreeTrackerOptionDialog.
TfrmOption* gOption = nullptr;

// Fallbacks that SaveToTracker uses when a field's text does not parse as a 32-bit number.
constexpr int32_t kDefaultPort = 6969;
constexpr int32_t kDefaultInterval = 1800;
constexpr int32_t kDefaultSaveInterval = 300;
// Used instead of a zero or negative backup interval when backup is not disabled, so only the
// checkbox can turn backup off.
constexpr int32_t kLowestSaveInterval = 30;
constexpr int32_t kDefaultSocketTimeout = 20;
constexpr int32_t kDefaultExpired = 6000;
constexpr int32_t kDefaultMaxGive = 600;

// Builds the service's QString fields from a std::string through a string_view.
QString ToQ(const std::string& s) {
    return QString(std::string_view(s));
}

}  // namespace

// Every byte at or below space is stripped from both ends. The cast keeps bytes 0x80 and above
// from comparing as negative, so UTF-8 text is kept. An all-blank text gives an empty string.
std::string TrimText(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return text.substr(b, e - b);
}

// For example, " -42 " trims to "-42" and gives -42. "12a", "+", "" and "99999999999" all give
// `fallback`.
int32_t StrToIntDef(const std::string& text, int32_t fallback) {
    std::string t = TrimText(text);
    size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    // A lone sign or an empty text has no digits.
    if (i == t.size()) return fallback;
    for (size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return fallback;
    // strtoll sets errno on overflow but never clears it, so a stale ERANGE must be reset first.
    errno = 0;
    long long v = std::strtoll(t.c_str(), nullptr, 10);
    // The range check matters where long long values beyond 32 bits fit without ERANGE.
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return fallback;
    return static_cast<int32_t>(v);
}

TfrmOption::TfrmOption(TComponent* AOwner, QTracker& service) : TForm(AOwner), FService(service) {
    Name = "frmOption";
    SetCaption("Options");
    BorderStyle = bsSingle;
    SetBounds(0, 0, 460, 452);

    // The edit texts set here are placeholders that LoadFromTracker overwrites before each show.
    gbTracker = Group("gbTracker", "Tracker:", 8, 150);
    Label(gbTracker, "Address:", 10, 22, 70);
    edAddress = Edit(gbTracker, "edAddress", "255.255.255.255", 90, 18, 160);
    Label(gbTracker, "Port:", 262, 22, 36);
    edPort = Edit(gbTracker, "edPort", "6969", 300, 18, 76);
    Label(gbTracker, "Interval (s):", 10, 50, 80);
    edInterval = Edit(gbTracker, "edInterval", "1800", 90, 46, 80);
    Label(gbTracker, "Announce:", 10, 78, 80);
    edAnnounce = Edit(gbTracker, "edAnnounce", "/announce", 90, 74, 100);
    lbAnnounce = Label(gbTracker, "[http://255.255.255.255:6969/announce]", 196, 78, 184);
    lbAnnounce->Name = "lbAnnounce";
    Label(gbTracker, "Query:", 10, 106, 80);
    edQuery = Edit(gbTracker, "edQuery", "/query", 90, 102, 100);
    lbQuery = Label(gbTracker, "[http://255.255.255.255:6969/query]", 196, 106, 184);
    lbQuery->Name = "lbQuery";

    gbBackup = Group("gbBackup", "Data Backup:", 164, 84);
    Label(gbBackup, "Folder:", 10, 22, 70);
    edBackup = Edit(gbBackup, "edBackup", "", 90, 18, 250);
    Button1 = new TButton(this);
    Button1->Name = "Button1";
    Button1->SetParent(gbBackup);
    Button1->SetBounds(346, 17, 30, 26);
    Button1->SetCaption("...");
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    Label(gbBackup, "Interval (s):", 10, 54, 80);
    edBackupInterval = Edit(gbBackup, "edBackupInterval", "", 90, 50, 80);
    cbDisableBackup = new TCheckBox(this);
    cbDisableBackup->Name = "cbDisableBackup";
    cbDisableBackup->SetParent(gbBackup);
    cbDisableBackup->SetBounds(190, 50, 180, 24);
    cbDisableBackup->SetCaption("&Disable Backup");

    gbConnection = Group("gbConnection", "Connection:", 254, 84);
    Label(gbConnection, "Socket Timeout:", 10, 22, 110);
    edSocket = Edit(gbConnection, "edSocket", "20", 124, 18, 60);
    Label(gbConnection, "Connection Expired:", 196, 22, 132);
    edExpired = Edit(gbConnection, "edExpired", "6000", 332, 18, 60);
    Label(gbConnection, "Max Give:", 10, 54, 110);
    edMaxGive = Edit(gbConnection, "edMaxGive", "600", 124, 50, 60);

    gbMisc = Group("gbMisc", "Misc:", 344, 64);
    cbAutoRun = new TCheckBox(this);
    cbAutoRun->Name = "cbAutoRun";
    cbAutoRun->SetParent(gbMisc);
    cbAutoRun->SetBounds(10, 16, 360, 22);
    cbAutoRun->SetCaption("Start at windows startup.");
    cbAutoStart = new TCheckBox(this);
    cbAutoStart->Name = "cbAutoStart";
    cbAutoStart->SetParent(gbMisc);
    cbAutoStart->SetBounds(10, 38, 360, 22);
    cbAutoStart->SetCaption("Start service when program launched.");

    Button2 = new TButton(this);
    Button2->Name = "Button2";
    Button2->SetParent(this);
    Button2->SetBounds(222, 416, 80, 28);
    Button2->SetCaption("&OK");
    // ModalResult makes OK and Cancel end ShowModal with mrOk or mrCancel. Default and Cancel tie
    // them to Enter and Escape.
    Button2->ModalResult = mrOk;
    Button2->Default = true;
    Button3 = new TButton(this);
    Button3->Name = "Button3";
    Button3->SetParent(this);
    Button3->SetBounds(310, 416, 80, 28);
    Button3->SetCaption("&Cancel");
    Button3->ModalResult = mrCancel;
    Button3->Cancel = true;

    mFolder = new QFolderDialog(this);
    mFolder->Name = "mFolder";
    mFolder->Title = "Data Backup";

    // One handler serves all four fields that make up the preview URLs.
    auto change = [this](TObject* s) { edAddressChange(s); };
    edAddress->OnChange = change;
    edPort->OnChange = change;
    edAnnounce->OnChange = change;
    edQuery->OnChange = change;
    FinishCreate();
}

TGroupBox* TfrmOption::Group(const char* name, const char* caption, int top, int height) {
    auto* g = new TGroupBox(this);
    g->Name = name;
    g->SetParent(this);
    // Every group has the same left edge and width, so groups stack by `top` alone.
    g->SetBounds(8, top, 444, height);
    g->SetCaption(caption);
    return g;
}

TEdit* TfrmOption::Edit(TWinControl* parent, const char* name, const char* text, int left, int top,
                        int width) {
    auto* e = new TEdit(this);
    e->Name = name;
    e->SetParent(parent);
    e->SetBounds(left, top, width, 26);
    e->SetText(text);
    return e;
}

TLabel* TfrmOption::Label(TWinControl* parent, const char* caption, int left, int top, int width) {
    auto* l = new TLabel(this);
    l->SetParent(parent);
    l->SetBounds(left, top, width, 18);
    l->SetCaption(caption);
    return l;
}

void TfrmOption::UpdateUrls() {
    std::string address = TrimText(edAddress->Text());
    std::string port = std::to_string(StrToIntDef(edPort->Text(), kDefaultPort));
    lbAnnounce->SetCaption("[http://" + address + ":" + port + TrimText(edAnnounce->Text()) + "]");
    lbQuery->SetCaption("[http://" + address + ":" + port + TrimText(edQuery->Text()) + "]");
}

void TfrmOption::edAddressChange(TObject*) {
    UpdateUrls();
}

void TfrmOption::Button1Click(TObject*) {
    // The current field seeds the chooser, and a cancelled chooser leaves the field unchanged.
    mFolder->Folder = TrimText(edBackup->Text());
    if (mFolder->Execute()) edBackup->SetText(mFolder->Folder);
}

bool TfrmOption::LoadFromTracker() {
    // Paired with the Unlock below. The catch makes sure a throwing setter still reaches the
    // Unlock.
    LockShowingReports(FService.lock);
    bool ok = true;
    try {
        std::string address = FService.ListenAddress.Str();
        if (address.empty()) {
            char dotted[16];
            address = FormatDottedAddress(dotted, QSocket::LocalHostAddress());
        }
        edAddress->SetText(address);
        edPort->SetText(std::to_string(FService.Port));
        edInterval->SetText(std::to_string(FService.Interval));
        edAnnounce->SetText(FService.AnnouncePath.Str());
        edQuery->SetText(FService.QueryPath.Str());
        edBackup->SetText(FService.SavePath.Str());
        edBackupInterval->SetText(std::to_string(FService.SaveInterval));
        // A stored interval of zero or less shows as backup disabled. The number itself is still
        // copied into the field.
        cbDisableBackup->SetChecked(FService.SaveInterval <= 0);
        edSocket->SetText(std::to_string(FService.SocketTimeout));
        edExpired->SetText(std::to_string(FService.ConnectionExpired));
        edMaxGive->SetText(std::to_string(FService.MaxGive));
        cbAutoRun->SetChecked(FService.AutoRun != 0);
        cbAutoStart->SetChecked(FService.AutoStart != 0);
        // The preview labels are set last, once every field they read holds the loaded value.
        UpdateUrls();
    } catch (...) {
        ok = false;
    }
    FService.lock.Unlock();
    return ok;
}

bool TfrmOption::SaveToTracker() {
    LockShowingReports(FService.lock);
    FService.Port = StrToIntDef(edPort->Text(), kDefaultPort);
    FService.ListenAddress = ToQ(TrimText(edAddress->Text()));
    FService.Interval = StrToIntDef(edInterval->Text(), kDefaultInterval);
    FService.AnnouncePath = ToQ(TrimText(edAnnounce->Text()));
    FService.QueryPath = ToQ(TrimText(edQuery->Text()));
    FService.SavePath = ToQ(TrimText(edBackup->Text()));
    // For example, disabled stores 0, "-5" stores 30, "abc" stores 300 and "600" stores 600.
    if (cbDisableBackup->Checked()) {
        FService.SaveInterval = 0;
    } else {
        int32_t v = StrToIntDef(edBackupInterval->Text(), kDefaultSaveInterval);
        FService.SaveInterval = v <= 0 ? kLowestSaveInterval : v;
    }
    FService.SocketTimeout = StrToIntDef(edSocket->Text(), kDefaultSocketTimeout);
    FService.ConnectionExpired = StrToIntDef(edExpired->Text(), kDefaultExpired);
    FService.MaxGive = StrToIntDef(edMaxGive->Text(), kDefaultMaxGive);
    FService.AutoRun = cbAutoRun->Checked() ? 1 : 0;
    FService.AutoStart = cbAutoStart->Checked() ? 1 : 0;
    // Closing the listener lets a changed address or port take effect on the next bind.
    FService.CloseListener();
    bool saved = FService.SaveConfig(ConfigPath.c_str());
    FService.lock.Unlock();
    return saved;
}

bool ShowTrackerOptionDialog(QTracker& service, const std::string& configPath) {
    // A dialog that is already showing is not reopened.
    if (gOption && (gOption->Visible() || gOption->Modal())) return false;
    if (!gOption) gOption = new TfrmOption(Application(), service);
    // Set on every call, since the kept form may have been created with an earlier path.
    gOption->ConfigPath = configPath;
    if (!gOption->LoadFromTracker()) return false;
    // Cancel returns false and writes nothing into the service.
    if (gOption->ShowModal() != mrOk) return false;
    return gOption->SaveToTracker();
}

TfrmOption* TrackerOptionDialog() {
    return gOption;
}

void FreeTrackerOptionDialog() {
    // Nulling the pointer lets a later ShowTrackerOptionDialog build a new form.
    delete gOption;
    gOption = nullptr;
}
