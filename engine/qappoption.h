// The client's preference record, stored under "Option" in config.torrent.
#pragma once
#include <cstdint>

#include "engine/qjoboption.h"
#include "toolkit/qbencode.h"
#include "toolkit/qstring.h"

class QAppOption {
  public:
    bool MinimizedStart = false;
    bool Startup = false;
    bool StartDownload = false;
    bool AutoSave = true;
    int32_t EverySave = 1;
    bool Backup = true;
    bool MoveDownloaded = true;
    bool WaitExit = false;
    bool Collect = true;
    bool WebBrowser = true;
    bool QuitOnClose = true;
    int32_t DoubleClick = 4;  // 1 start/stop, 2 properties, 3 launch, 4 explore
    bool ShowToolTip = false;
    bool SmallBlock = false;
    bool CheckNewVersion = true;
    bool FastResumeJob = true;
    bool RememberSeeds = false;
    bool QuitOnEmpty = true;
    int32_t ErrorRetry = 900;
    int32_t ErrorDelay = 6;
    int32_t MaxRunning = 3;
    bool GetAddress = true;
    QString Address;
    int32_t DefaultPort = 16881;
    bool DisableUpload = false;
    int32_t DownloadSpeed = 300;  // KB/s
    int32_t UploadSpeed = 100;    // KB/s
    QString TorrentPath;
    QJobOption FOption;  // defaults for new jobs
    bool UseQVS = true;
    bool MiniBar = true;
    bool Monitor = true;
    QString MonitorExt = QString(".torrent;");
    bool BindContext = true;
    bool DefaultLauncher = true;
    int32_t EventLog = 2;  // 0 none .. 3 detailed
    int32_t Scale = 10;
    bool DisableGlyph = false;
    int32_t DownloadColor = 0x0099FFFF;  // red in the lowest byte, then green, then blue
    int32_t UploadColor = 0x00FFFF99;
    bool Hangup = false;
    bool Shutdown = false;
    bool FreeMemory = false;
    int32_t FreeRatio = 32;  // MB

    // Writes into `dict`, or into a new dictionary when null, and returns it.
    QDictionaryElement* SaveToElement(QDictionaryElement* dict) const;
    // False, and nothing changes, for a null element; otherwise reads and returns true.
    bool LoadFromElement(QElement* element);
};
