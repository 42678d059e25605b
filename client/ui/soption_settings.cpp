// The preferences dialog's filling and write-back, its handlers and its entry point.
#include <string>
#include <string_view>

#include "client/core/msgtable.h"
#include "client/core/qoptionrules.h"
#include "client/core/quserini.h"
#include "client/ui/formlanguage.h"
#include "client/ui/sbrowse.h"
#include "client/ui/soption.h"
#include "engine/qappoption.h"
#include "engine/qengineoptions.h"
#include "toolkit/qproxy.h"
#include "toolkit/qsocket.h"

namespace {

// Fills the preferences dialog from the live records, writes it back, and holds the page handlers
// and the entry point. LoadSettings runs NormalizeOptions and ValidateAdvancedSettings before it
// reads anything, so every control shows a value that is already in range. SaveSettings copies
// every control back and then runs the same two routines again, so out-of-range input is corrected
// instead of refused; it then hands the proxy to the socket layer. Each radio group goes through a
// fixed-order array of buttons and the index converters. ShowOptionDialog keeps a single form,
// refills it on each call and saves only on OK.
QString ToQ(std::string_view s) {
    return QString(s);
}

// The stored text of a box: its text without the blanks around it.
QString TrimmedText(const TEdit* edit) {
    return ToQ(TrimBlanks(edit->Text()));
}

// Returns the position of the first ticked button in array order, or -1 when no button is ticked.
// For example, with rbLaunch ticked in the double-click group the result is 2. That index is
// passed to the matching ...Value converter, so the array order must match the order the converter
// expects.
template <size_t N>
int CheckedIndex(TRadioButton* const (&group)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (group[i]->Checked()) return int(i);
    return -1;
}

// Ticks the button at index. An index outside 0..N-1, such as -1, or 4 in a four-button group,
// ticks nothing. On the reused form the group then keeps its tick from the previous showing.
template <size_t N>
void CheckIndex(TRadioButton* const (&group)[N], int index) {
    if (index >= 0 && size_t(index) < N) group[index]->SetChecked(true);
}

// The folder picker for a path box; the chosen folder replaces the box's text.
void BrowseInto(TfrmOption* form, TEdit* edit) {
    // The box's trimmed text is the picker's starting folder. The box changes only when the picker
    // returns true, so Cancel keeps whatever was typed.
    std::string folder = TrimBlanks(edit->Text());
    if (BrowseForFolder(form, folder, MessageText(miSELECTFOLDER))) edit->SetText(folder);
}

// The dialog opens on the panel's current colour, and the panel changes only when Execute returns
// true. SaveSettings later reads the colour from the panel itself.
void ChooseColor(TfrmOption* form, TPanel* panel) {
    form->cDialog->Color = panel->Color();
    if (form->cDialog->Execute()) panel->SetColor(form->cDialog->Color);
}

}  // namespace

void TfrmOption::FormCreate(TObject*) {
    ApplyLanguageToForm(this);
}

// The address box is editable only while the automatic-address tick is off. LoadSettings applies
// the same rule after it fills the page.
void TfrmOption::cbGetAddressClick(TObject*) {
    cbAddress->SetEnabled(!cbGetAddress->Checked());
}

void TfrmOption::pnDownloadColorClick(TObject*) {
    ChooseColor(this, pnDownloadColor);
}

void TfrmOption::pnUploadColorClick(TObject*) {
    ChooseColor(this, pnUploadColor);
}

void TfrmOption::Button3Click(TObject*) {
    BrowseInto(this, edSaveTo);
}

void TfrmOption::Button4Click(TObject*) {
    BrowseInto(this, edTorrentPath);
}

// Builds the same field set that btTestClick builds and converts it through the core overload. The
// Test button and OK therefore read the boxes the same way.
void ReadProxyFields(TfrmOption* form, QProxy& record) {
    QProxyFields fields;
    fields.server = form->edProxyServer->Text();
    fields.port = form->edProxyPort->Text();
    fields.user = form->edProxyUser->Text();
    fields.password = form->edProxyPass->Text();
    fields.enabled = form->cbProxy->Checked();
    record = ReadProxyFields(fields);
}

// NormalizeOptions changes the record in place before the fill. Opening the dialog can therefore
// alter the stored options even when the user then cancels.
bool LoadSettings(TfrmOption* f, QAppOption* option) {
    if (!f || !option) return false;
    NormalizeOptions(option);
    const QAppOption& o = *option;
    const QJobOption& job = o.FOption;

    f->cbMinimizedStart->SetChecked(o.MinimizedStart);
    f->cbStartup->SetChecked(o.Startup);
    f->cbStartDownload->SetChecked(o.StartDownload);
    f->cbAutoSave->SetChecked(o.AutoSave);
    f->udEverySave->SetPosition(o.EverySave);
    f->cbBackup->SetChecked(o.Backup);
    f->cbMoveDownloaded->SetChecked(o.MoveDownloaded);
    f->cbCollect->SetChecked(o.Collect);
    f->cbWebBrowser->SetChecked(o.WebBrowser);
    f->cbQuitOnClose->SetChecked(o.QuitOnClose);

    f->udErrorRetry->SetPosition(o.ErrorRetry);
    f->udErrorDelay->SetPosition(o.ErrorDelay);
    f->udMaxRunning->SetPosition(o.MaxRunning);
    f->cbRememberSeeds->SetChecked(o.RememberSeeds);
    f->cbQuitOnEmpty->SetChecked(o.QuitOnEmpty);
    f->cbGetAddress->SetChecked(o.GetAddress);
    f->cbAddress->SetText(o.Address.Str());
    // The port is shown as plain decimal text, not as an up-down. SaveSettings parses it back with
    // DefaultPortFromText.
    f->edDefaultPort->SetText(std::to_string(o.DefaultPort));
    f->cbDisableUpload->SetChecked(o.DisableUpload);
    f->udDownloadSpeed->SetPosition(o.DownloadSpeed);
    f->udUploadSpeed->SetPosition(o.UploadSpeed);
    f->cbAllocate->SetChecked(job.Control.Allocate);
    f->cbReseed->SetChecked(job.Control.Reseed);
    f->udReseedTime->SetPosition(job.Control.ReseedTime);
    f->edSaveTo->SetText(job.SaveTo.Str());
    f->edTorrentPath->SetText(o.TorrentPath.Str());

    f->cbMonitor->SetChecked(o.Monitor);
    f->edMonitorExt->SetText(o.MonitorExt.Str());
    f->cbBindContext->SetChecked(o.BindContext);
    f->udScale->SetPosition(o.Scale);
    f->cbDisableGlyph->SetChecked(o.DisableGlyph);
    // The options hold colours as the panels do (red in the lowest byte).
    f->pnDownloadColor->SetColor(TColor(o.DownloadColor));
    f->pnUploadColor->SetColor(TColor(o.UploadColor));
    f->cbMiniBar->SetChecked(o.MiniBar);
    f->cbFreeMemory->SetChecked(o.FreeMemory);
    f->udFreeRatio->SetPosition(o.FreeRatio);
    f->cbShutdown->SetChecked(o.Shutdown);
    f->cbHangup->SetChecked(o.Hangup);

    // These arrays must list the buttons in the same order as the arrays in SaveSettings.
    // Reordering only one side would swap the stored values.
    TRadioButton* const doubleClick[] = {f->rbStartStop, f->rbEditJob, f->rbLaunch, f->rbExplorer};
    CheckIndex(doubleClick, DoubleClickIndex(o.DoubleClick));
    TRadioButton* const jobType[] = {f->rbManual, f->rbImmediatelly, f->rbScheduled};
    CheckIndex(jobType, JobTypeIndex(job.Type));
    TRadioButton* const eventLog[] = {f->rbDetailed, f->rbTypical, f->rbMinimun, f->rbNone};
    CheckIndex(eventLog, EventLogIndex(o.EventLog));
    f->cbAddress->SetEnabled(!f->cbGetAddress->Checked());

    // Checked before it is read, so the Advanced page shows values that are in range.
    ValidateAdvancedSettings();
    f->cbPortMap->SetChecked(Engine().PortMapEx);
    f->edPortMapAddress->SetText(PortMapAddress().Str());
    f->cbFastUpdate->SetChecked(Engine().FastUpdate);
    f->udFastInterval->SetPosition(Engine().FastUpdateInterval);
    // AutoPack 0 means off. The tick shows whether the value is positive, and the up-down shows
    // the number itself.
    f->cbAutoPack->SetChecked(AutoPack > 0);
    f->udAutoPack->SetPosition(AutoPack);
    f->cbDenyHibernate->SetChecked(DenyHibernate);
    // Any positive AutoAdjust shows as ticked. SaveSettings writes 4 for a tick, so a stored 2
    // becomes 4 after OK.
    f->cbAutoAdjust->SetChecked(Engine().AutoAdjust > 0);

    // Only the five proxy controls are filled; the proxy test's status line keeps its text.
    QProxyFields proxy = ShowProxyFields(QSocket::GetProxySettings());
    f->edProxyServer->SetText(proxy.server);
    f->edProxyPort->SetText(proxy.port);
    f->edProxyUser->SetText(proxy.user);
    f->edProxyPass->SetText(proxy.password);
    f->cbProxy->SetChecked(proxy.enabled);
    return true;
}

// The controls are copied without checks. The NormalizeOptions call further down brings the whole
// record into range afterwards.
bool SaveSettings(TfrmOption* f, QAppOption* option) {
    if (!f || !option) return false;
    QAppOption& o = *option;
    QJobOption& job = o.FOption;

    o.MinimizedStart = f->cbMinimizedStart->Checked();
    o.Startup = f->cbStartup->Checked();
    o.StartDownload = f->cbStartDownload->Checked();
    o.AutoSave = f->cbAutoSave->Checked();
    o.EverySave = f->udEverySave->Position();
    o.Backup = f->cbBackup->Checked();
    o.MoveDownloaded = f->cbMoveDownloaded->Checked();
    o.Collect = f->cbCollect->Checked();
    o.WebBrowser = f->cbWebBrowser->Checked();
    o.QuitOnClose = f->cbQuitOnClose->Checked();

    o.ErrorRetry = f->udErrorRetry->Position();
    o.ErrorDelay = f->udErrorDelay->Position();
    o.MaxRunning = f->udMaxRunning->Position();
    o.RememberSeeds = f->cbRememberSeeds->Checked();
    o.QuitOnEmpty = f->cbQuitOnEmpty->Checked();
    o.GetAddress = f->cbGetAddress->Checked();
    // Saved even while the box is disabled by the automatic tick, so a typed address is kept.
    o.Address = TrimmedText(f->cbAddress);
    o.DefaultPort = DefaultPortFromText(f->edDefaultPort->Text());
    o.DisableUpload = f->cbDisableUpload->Checked();
    o.DownloadSpeed = f->udDownloadSpeed->Position();
    o.UploadSpeed = f->udUploadSpeed->Position();
    job.Control.Allocate = f->cbAllocate->Checked();
    job.Control.Reseed = f->cbReseed->Checked();
    job.Control.ReseedTime = f->udReseedTime->Position();
    job.SaveTo = TrimmedText(f->edSaveTo);
    o.TorrentPath = TrimmedText(f->edTorrentPath);

    o.Monitor = f->cbMonitor->Checked();
    o.MonitorExt = TrimmedText(f->edMonitorExt);
    o.BindContext = f->cbBindContext->Checked();
    o.Scale = f->udScale->Position();
    o.DisableGlyph = f->cbDisableGlyph->Checked();
    // Stored in the panels' own colour format, the same one LoadSettings reads.
    o.DownloadColor = f->pnDownloadColor->Color();
    o.UploadColor = f->pnUploadColor->Color();
    o.MiniBar = f->cbMiniBar->Checked();
    o.FreeMemory = f->cbFreeMemory->Checked();
    o.FreeRatio = f->udFreeRatio->Position();
    o.Shutdown = f->cbShutdown->Checked();
    o.Hangup = f->cbHangup->Checked();

    TRadioButton* const doubleClick[] = {f->rbStartStop, f->rbEditJob, f->rbLaunch, f->rbExplorer};
    // With no button ticked, -1 is passed to the converter.
    o.DoubleClick = DoubleClickValue(CheckedIndex(doubleClick));
    TRadioButton* const jobType[] = {f->rbManual, f->rbImmediatelly, f->rbScheduled};
    job.Type = JobTypeValue(CheckedIndex(jobType));
    TRadioButton* const eventLog[] = {f->rbDetailed, f->rbTypical, f->rbMinimun, f->rbNone};
    o.EventLog = EventLogValue(CheckedIndex(eventLog));

    // Corrects whatever the user entered, after every field has been written.
    NormalizeOptions(option);

    SetPortMapAddress(ToQ(PortMapAddressFromText(f->edPortMapAddress->Text())));
    Engine().PortMapEx = f->cbPortMap->Checked();
    Engine().FastUpdate = f->cbFastUpdate->Checked();
    Engine().FastUpdateInterval = f->udFastInterval->Position();
    DenyHibernate = f->cbDenyHibernate->Checked();
    // Unticked stores 0 whatever the up-down shows. For example, tick off with the up-down at 30
    // stores 0, and the next load shows the tick off.
    AutoPack = f->cbAutoPack->Checked() ? f->udAutoPack->Position() : 0;
    // Any ticked state stores 4 and unticked stores 0, so a previous value other than 4 is not
    // kept.
    Engine().AutoAdjust = f->cbAutoAdjust->Checked() ? 4 : 0;
    ValidateAdvancedSettings();

    // Takes effect on the socket layer at once. Reading the fields looks up the server name on
    // this thread, so OK can wait on that lookup.
    QProxy proxy;
    ReadProxyFields(f, proxy);
    QSocket::SetProxySettings(proxy);
    return true;
}

bool ShowOptionDialog(QAppOption* option) {
    if (!option) return false;
    // An open dialog is neither reloaded nor shown a second time, so the values being edited in it
    // are kept.
    if (frmOption && (frmOption->Visible() || frmOption->Modal())) {
        frmOption->BringToFront();
        return false;
    }
    // Made once and then reused. LoadSettings refills it, but radio groups whose index is out of
    // range keep their earlier tick.
    if (!frmOption) frmOption = new TfrmOption(nullptr);
    LoadSettings(frmOption, option);
    // Always opens on the General page, whatever page was shown last time.
    frmOption->PageControl1->SetActivePage(frmOption->TabSheet1);
    // Cancel returns without writing, but LoadSettings has already normalized the record.
    if (frmOption->ShowModal() != mrOk) return false;
    return SaveSettings(frmOption, option);
}
