// A windowless button that shows the images of an image list one after another, stepped by a
// timer of its own or by a shared manager whose one timer steps every button registered with it.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "components/qbasecontrol.h"
#include "platform/ui/uiforms.h"

class QAnimateManager;

using QCompleteEvent = std::function<void(TObject* Sender, bool& Stop)>;

class QAnimatedButton : public TPaintButton {
  public:
    explicit QAnimatedButton(TComponent* AOwner);
    ~QAnimatedButton() override;
    const char* ClassName() const override { return "QAnimatedButton"; }

    // True while the button runs on its own timer.
    bool Active() const;
    void SetActive(bool v);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v);
    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* list);
    bool Stretch = false;
    int32_t Interval() const { return FInterval; }
    void SetInterval(int32_t v);
    bool Loop = true;
    int32_t Delay = -1;  // stored with the form; the animation does not use it
    QCompleteEvent OnComplete;
    QAnimateManager* Manager() const { return FManager; }
    void SetManager(QAnimateManager* m);

    // The current frame, -1 while stopped.
    int32_t Frame() const { return FFrame; }
    // The own timer (null until the first start).
    TTimer* OwnTimer() const { return FTimer; }

    bool Start();
    void Stop(bool FreeTimer);
    void FitToImages();
    // The own timer's tick.
    void TimerTick(TObject* Sender);
    // One step for the manager; false when the manager is to drop the button.
    bool Step();

    void Paint() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

  private:
    friend class QAnimateManager;
    int ImageCount() const;
    // Advances the frame; at the end of a cycle asks OnComplete and returns true when the
    // answer is to stop. Repaints otherwise.
    bool Advance();
    TImageList* FImages = nullptr;
    TTimer* FTimer = nullptr;  // owned by the button
    int32_t FInterval = 100;
    int32_t FFrame = -1;
    std::unique_ptr<TBitmap> FFrameBitmap;
    bool FAutoSize = false;
    QAnimateManager* FManager = nullptr;
    bool FInTick = false;
    bool FFreeTimerAfterTick = false;
};

class QAnimateManager : public TComponent {
  public:
    explicit QAnimateManager(TComponent* AOwner);
    ~QAnimateManager() override;
    const char* ClassName() const override { return "QAnimateManager"; }

    int32_t Interval() const { return FInterval; }
    void SetInterval(int32_t v);
    bool Active() const { return FActive; }
    void SetActive(bool v);

    bool AddClient(QAnimatedButton* button);
    bool RemoveClient(QAnimatedButton* button);
    // The buttons stepped by the shared timer, in registration order.
    const std::vector<QAnimatedButton*>& Clients() const { return FClients; }
    TTimer* SharedTimer() const { return FTimer; }
    void TimerTick(TObject* Sender);

  private:
    void StartTimer();
    void StopTimer();
    std::vector<QAnimatedButton*> FClients;
    bool FHasList = false;
    TTimer* FTimer = nullptr;  // owned by the manager
    int32_t FInterval = 100;
    bool FActive = false;
};
