/*
 * Steps a button through an image list's frames, driven either by the button's own timer (Start,
 * Stop and TimerTick) or by a QAnimateManager whose single timer calls Step on each registered
 * button. Both paths go through Advance, which moves FFrame and, past the last image, asks
 * OnComplete whether to stop. Button and manager hold raw pointers to each other: the button
 * leaves its manager when it is destroyed or reassigned, and the manager clears FManager on every
 * client it drops or outlives.
 */
#include "components/qanimatedbutton.h"

#include <algorithm>

// ---- QAnimatedButton ----

QAnimatedButton::QAnimatedButton(TComponent* AOwner) : TPaintButton(AOwner) {}

QAnimatedButton::~QAnimatedButton() {
    // Unregistering keeps the manager's tick from stepping a freed button.
    if (FManager) FManager->RemoveClient(this);
    if (FImages) RemoveFreeNotification(FImages);
    delete FTimer;
    FTimer = nullptr;
}

void QAnimatedButton::Notification(TComponent* AComponent, TOperation Operation) {
    TPaintButton::Notification(AComponent, Operation);
    // An image list freed elsewhere is forgotten, so no paint or tick reads it afterwards.
    if (Operation == opRemove && AComponent == FImages) FImages = nullptr;
}

int QAnimatedButton::ImageCount() const {
    return FImages ? FImages->Count() : 0;
}

bool QAnimatedButton::Active() const {
    // Only the own timer counts, so a button driven by a manager reads false here.
    return FImages && FTimer && FTimer->Enabled();
}

void QAnimatedButton::SetActive(bool v) {
    bool running = Active();
    if (v && !running)
        Start();
    else if (!v && running)
        Stop(true);
}

void QAnimatedButton::SetImages(TImageList* list) {
    if (list == FImages) return;
    if (FImages) RemoveFreeNotification(FImages);
    FImages = list;
    if (FImages) FreeNotification(FImages);
}

void QAnimatedButton::SetInterval(int32_t v) {
    if (v == FInterval) return;
    FInterval = v;
    // Restarting applies the new interval and rewinds to frame -1.
    if (Active()) Start();
}

void QAnimatedButton::SetAutoSize(bool v) {
    if (v == FAutoSize) return;
    FAutoSize = v;
    if (v) FitToImages();
}

void QAnimatedButton::FitToImages() {
    if (!FAutoSize || !FImages) return;
    if (Width() != FImages->Width) SetWidth(FImages->Width);
    if (Height() != FImages->Height) SetHeight(FImages->Height);
}

void QAnimatedButton::SetManager(QAnimateManager* m) {
    if (m == FManager) return;
    if (FManager) FManager->RemoveClient(this);
    FManager = m;
    if (!m) return;
    // Joining a manager stops and frees the own timer, so the button is not stepped by two timers.
    Stop(true);
    FitToImages();
    m->AddClient(this);
}

bool QAnimatedButton::Start() {
    FFreeTimerAfterTick = false;
    // A running timer is disabled but kept (false), then reused below.
    if (FTimer && FTimer->Enabled()) Stop(false);
    if (FInterval < 1 || ImageCount() == 0) return false;
    if (!FTimer) {
        FTimer = new TTimer(this);
        FTimer->SetEnabled(false);
        FTimer->SetOnTimer([this](TObject* Sender) { TimerTick(Sender); });
    }
    FTimer->SetInterval(FInterval);
    // The first Advance lifts -1 to 0, so the first tick shows image 0.
    FFrame = -1;
    FitToImages();
    FTimer->SetEnabled(true);
    return true;
}

void QAnimatedButton::Stop(bool FreeTimer) {
    FFrame = -1;
    if (FTimer) {
        if (FTimer->Enabled()) FTimer->SetEnabled(false);
        // Deleting now would free the timer whose handler is still running.
        if (FreeTimer && FInTick) {
            // Asked from inside its own tick: freed once the tick's work is done.
            FFreeTimerAfterTick = true;
        } else if (FreeTimer) {
            delete FTimer;
            FTimer = nullptr;
        }
    }
    FFrameBitmap.reset();
}

bool QAnimatedButton::Advance() {
    ++FFrame;
    // With 3 images, FFrame runs 0, 1, 2; at 3 the cycle ends. When looping, Paint then wraps 3
    // back to 0, unless OnComplete sets Stop.
    if (FFrame >= ImageCount()) {
        bool stop = !Loop;
        if (OnComplete) OnComplete(this, stop);
        if (stop) return true;
    }
    Invalidate();
    return false;
}

void QAnimatedButton::TimerTick(TObject* Sender) {
    FInTick = true;
    if (ImageCount() == 0) {
        Stop(true);
    } else if (Sender && (!FTimer || !FTimer->Enabled())) {
        Stop(true);
    } else if (Visible()) {
        // A hidden button does not advance; at the end of a cycle the timer is stopped but kept.
        if (Advance()) Stop(false);
    }
    FInTick = false;
    if (FFreeTimerAfterTick) {
        // The last act of the handler: nothing touches the timer or its handler after this.
        FFreeTimerAfterTick = false;
        delete FTimer;
        FTimer = nullptr;
    }
}

bool QAnimatedButton::Step() {
    if (ImageCount() == 0) return false;
    // A hidden button stays registered without advancing.
    if (!Visible()) return true;
    return !Advance();
}

void QAnimatedButton::Paint() {
    TPaintButton::Paint();
    bool running = FTimer && FTimer->Enabled();
    // Without its own timer running, the button draws frames only while it has both an image list
    // and a manager.
    if (!running && (!FImages || !FManager)) return;
    int count = ImageCount();
    if (count == 0) {
        Stop(true);
        return;
    }
    if (FFrame >= count) FFrame = 0;
    // A stopped button (-1) shows image 0.
    int index = FFrame < 0 ? 0 : FFrame;
    if (Stretch) {
        if (!FFrameBitmap) FFrameBitmap = std::make_unique<TBitmap>();
        FImages->GetBitmap(index, *FFrameBitmap);
        if (FFrameBitmap->Empty()) return;
        TBitmap& b = *FFrameBitmap;
        // The key colour is the frame's top-left pixel.
        if (Transparent() && TransparentBltProc)
            TransparentBltProc(Canvas(), 0, 0, Width(), Height(), b.Canvas(), 0, 0, b.Width(),
                               b.Height(), b.Pixel(0, 0));
        else
            StretchBlt(Canvas(), 0, 0, Width(), Height(), b.Canvas(), 0, 0, b.Width(), b.Height(),
                       cmSrcCopy);
    } else {
        FImages->Draw(Canvas(), 0, 0, index);
    }
}

// ---- QAnimateManager ----

QAnimateManager::QAnimateManager(TComponent* AOwner) : TComponent(AOwner) {}

QAnimateManager::~QAnimateManager() {
    delete FTimer;
    FTimer = nullptr;
    // Clearing the back-pointers stops each button's destructor from calling the freed manager.
    for (QAnimatedButton* b : FClients)
        if (b) b->FManager = nullptr;
    FClients.clear();
}

void QAnimateManager::SetInterval(int32_t v) {
    if (v == FInterval) return;
    FInterval = v;
    if (FTimer) FTimer->SetInterval(v);
}

void QAnimateManager::SetActive(bool v) {
    if (v == FActive) return;
    FActive = v;
    if (v)
        StartTimer();
    else
        StopTimer();
}

bool QAnimateManager::AddClient(QAnimatedButton* button) {
    if (!button) return false;
    FHasList = true;
    if (std::find(FClients.begin(), FClients.end(), button) == FClients.end())
        FClients.push_back(button);
    // The first client added to an active manager starts the timer.
    if (FActive && (!FTimer || !FTimer->Enabled())) StartTimer();
    return true;
}

bool QAnimateManager::RemoveClient(QAnimatedButton* button) {
    auto it = std::find(FClients.begin(), FClients.end(), button);
    if (it != FClients.end()) FClients.erase(it);
    // FActive stays set, so the next AddClient restarts the timer.
    if (FTimer && FClients.empty()) StopTimer();
    // True for any non-null button once any client was ever added, even one not in the list.
    return button && FHasList;
}

void QAnimateManager::StartTimer() {
    if (!FActive || FClients.empty()) return;
    if (!FTimer) {
        FTimer = new TTimer(this);
        FTimer->SetInterval(FInterval);
        FTimer->SetOnTimer([this](TObject* Sender) { TimerTick(Sender); });
        FTimer->SetEnabled(true);
    } else if (!FTimer->Enabled()) {
        FTimer->SetEnabled(true);
    }
}

void QAnimateManager::StopTimer() {
    if (FTimer && FTimer->Enabled()) FTimer->SetEnabled(false);
}

void QAnimateManager::TimerTick(TObject*) {
    bool dropped = false;
    // Indexed: a button's completion handler may register more buttons.
    for (size_t i = 0; i < FClients.size(); ++i) {
        QAnimatedButton* b = FClients[i];
        if (!b || b->Step()) continue;
        // Nulled in place and erased after the loop, so the indices stay valid while the loop
        // runs.
        FClients[i] = nullptr;
        b->FManager = nullptr;
        dropped = true;
    }
    if (dropped)
        FClients.erase(std::remove(FClients.begin(), FClients.end(), nullptr), FClients.end());
}
