// The preferences dialog: the application options with the default job options, the advanced
// settings of user.ini and the program's HTTP proxy, on four pages. It edits the live records;
// nothing the user types is refused, every value is brought into range by fixed rules.
#pragma once
#include "platform/ui/uidialogs.h"
#include "platform/ui/uistdctrls.h"
#include "platform/ui/uiupdown.h"

class QAppOption;
class QProxy;

class TfrmOption : public TForm {
  public:
    explicit TfrmOption(TComponent* AOwner);
    const char* ClassName() const override { return "TfrmOption"; }

    TPageControl* PageControl1;
    TTabSheet* TabSheet1;  // "General"
    TTabSheet* TabSheet2;  // "Torrent"
    TTabSheet* TabSheet3;  // "Others"
    TTabSheet* TabSheet4;  // "Advanced"
    TButton* Button1;      // "&OK"
    TButton* Button2;      // "&Cancel"
    TColorDialog* cDialog;

    // General
    TCheckBox* cbMinimizedStart;
    TCheckBox* cbStartup;
    TCheckBox* cbStartDownload;
    TCheckBox* cbAutoSave;
    TEdit* Edit1;
    TUpDown* udEverySave;
    TLabel* Label1;  // "Jobs."
    TCheckBox* cbBackup;
    TCheckBox* cbMoveDownloaded;
    TCheckBox* cbCollect;
    TCheckBox* cbWebBrowser;
    TCheckBox* cbQuitOnClose;
    TGroupBox* GroupBox1;
    TRadioButton* rbStartStop;
    TRadioButton* rbEditJob;
    TRadioButton* rbLaunch;
    TRadioButton* rbExplorer;

    // Torrent
    TGroupBox* GroupBox2;
    TLabel* Label2;
    TEdit* Edit2;
    TUpDown* udErrorRetry;
    TLabel* Label3;
    TEdit* Edit7;
    TUpDown* udErrorDelay;
    TLabel* Label4;
    TEdit* Edit3;
    TUpDown* udMaxRunning;
    TCheckBox* cbRememberSeeds;
    TCheckBox* cbQuitOnEmpty;
    TCheckBox* cbGetAddress;
    TEdit* cbAddress;
    TLabel* Label5;
    TEdit* edDefaultPort;
    TCheckBox* cbDisableUpload;
    TLabel* Label6;
    TEdit* Edit8;
    TUpDown* udDownloadSpeed;
    TLabel* Label7;
    TLabel* Label8;
    TEdit* Edit9;
    TUpDown* udUploadSpeed;
    TLabel* Label9;
    TCheckBox* cbAllocate;
    TCheckBox* cbReseed;
    TEdit* Edit11;
    TUpDown* udReseedTime;
    TLabel* Label10;
    TLabel* Label11;
    TEdit* edSaveTo;
    TButton* Button3;
    TLabel* Label12;
    TEdit* edTorrentPath;
    TButton* Button4;

    // Others
    TGroupBox* GroupBox4;
    TCheckBox* cbMonitor;
    TEdit* edMonitorExt;
    TCheckBox* cbBindContext;
    TGroupBox* GroupBox6;
    TRadioButton* rbDetailed;
    TRadioButton* rbTypical;
    TRadioButton* rbMinimun;
    TRadioButton* rbNone;
    TGroupBox* GroupBox5;
    TLabel* Label13;
    TEdit* Edit13;
    TUpDown* udScale;
    TLabel* Label14;
    TCheckBox* cbDisableGlyph;
    TLabel* Label15;
    TPanel* pnDownloadColor;
    TLabel* Label16;
    TPanel* pnUploadColor;
    TGroupBox* GroupBox3;
    TRadioButton* rbManual;
    TRadioButton* rbImmediatelly;
    TRadioButton* rbScheduled;
    TCheckBox* cbMiniBar;
    TCheckBox* cbFreeMemory;
    TEdit* Edit6;
    TUpDown* udFreeRatio;
    TCheckBox* cbShutdown;
    TCheckBox* cbHangup;

    // Advanced
    TCheckBox* cbProxy;
    TGroupBox* GroupBox7;
    TLabel* Label17;
    TEdit* edProxyServer;
    TLabel* Label18;
    TEdit* edProxyPort;
    TLabel* Label19;
    TEdit* edProxyUser;
    TLabel* Label20;
    TEdit* edProxyPass;
    TButton* btTest;
    TLabel* edProxyStatus;
    TCheckBox* cbPortMap;
    TGroupBox* GroupBox8;
    TLabel* Label21;
    TEdit* edPortMapAddress;
    TLabel* Label22;
    TCheckBox* cbFastUpdate;
    TEdit* Edit12;
    TUpDown* udFastInterval;
    TLabel* Label23;
    TCheckBox* cbAutoPack;
    TEdit* Edit14;
    TUpDown* udAutoPack;
    TLabel* Label24;
    TCheckBox* cbDenyHibernate;
    TCheckBox* cbAutoAdjust;

    void FormCreate(TObject* Sender);
    void cbGetAddressClick(TObject* Sender);
    void pnDownloadColorClick(TObject* Sender);
    void pnUploadColorClick(TObject* Sender);
    void Button3Click(TObject* Sender);
    void Button4Click(TObject* Sender);
    // The proxy test of the Advanced page.
    void btTestClick(TObject* Sender);

  private:
    TLabel* AddLabel(TWinControl* parent, const char* name, const char* caption, int left, int top,
                     int width);
    TEdit* AddEdit(TWinControl* parent, const char* name, int left, int top, int width);
    TCheckBox* AddCheck(TWinControl* parent, const char* name, const char* caption, int left,
                        int top, int width);
    TButton* AddButton(TWinControl* parent, const char* name, const char* caption, int left,
                       int top, int width);
    TGroupBox* AddGroup(TWinControl* parent, const char* name, const char* caption, int left,
                        int top, int width, int height);
    TRadioButton* AddRadio(TWinControl* parent, const char* name, const char* caption, int left,
                           int top, int width);
    TUpDown* AddUpDown(TWinControl* parent, const char* name, TEdit* edit, int min, int max);
    TPanel* AddColorPanel(TWinControl* parent, const char* name, const char* caption, int left,
                          int top);
    TTabSheet* AddSheet(const char* name, const char* caption);
    void CreateGeneralPage();
    void CreateTorrentPage();
    void CreateOthersPage();
    void CreateAdvancedPage();
};

// The kept form, made on first use; null before.
extern TfrmOption* frmOption;
// Frees the kept form; the program keeps it to the end, tests free it between cases.
void FreeOptionForm();

// Shows the dialog on the live records: true when the user pressed OK and the values were
// written back; false for a missing record, on Cancel, and for a call while the dialog is open
// (which only brings it to the front).
bool ShowOptionDialog(QAppOption* option);
// Fills every control but the proxy test's status line from the records, bringing the records
// into their ranges first. False only for a missing record.
bool LoadSettings(TfrmOption* form, QAppOption* option);
// Writes the controls back into the records (options, advanced settings, the program's proxy).
// False only for a missing record.
bool SaveSettings(TfrmOption* form, QAppOption* option);
// The proxy record the four proxy boxes and the "Use HTTP Proxy" tick describe; the server
// name is looked up at once on the calling thread.
void ReadProxyFields(TfrmOption* form, QProxy& record);
