// A scrolling line graph over a fixed block grid: each sample lands at the right edge and the
// older ones move left by a fixed step; one line, or two from alternating samples.
#pragma once
#include <memory>
#include <vector>

#include "components/qbasecontrol.h"

class QWaveBar : public QBaseControl {
  public:
    explicit QWaveBar(TComponent* AOwner);
    const char* ClassName() const override { return "QWaveBar"; }

    TColor BlockLine = 0x008000;
    TColor Background = 0;
    TColor Line0 = 0x00FF00;
    TColor Line1 = 0x0000FF;
    int32_t BlockHeight = 6;
    int32_t BlockSpace = 1;
    bool DoubleLine = true;
    int32_t BlockWidth = 5;
    int32_t WaveHeight = 10;

    // Appends a sample; in two-line mode add the line-0 sample of a pair first.
    void AddValue(int32_t value);
    // The samples kept, oldest first.
    const std::vector<int32_t>& Samples() const { return FSamples; }
    int32_t MaxSamples() const { return FMaxSamples; }
    // The points of the last paint: count and the two point buffers.
    int32_t PointCount() const { return FPointCount; }
    const std::vector<TPoint>& Points0() const { return FPoints0; }
    const std::vector<TPoint>& Points1() const { return FPoints1; }

    void Loaded() override;
    void Resize() override;
    void Paint() override;
    void DoClick(bool& Handled) override {}

  private:
    void UpdateMaxSamples();
    bool DrawGrid();
    std::vector<int32_t> FSamples;
    std::unique_ptr<TBitmap> FGrid;
    std::vector<TPoint> FPoints0;
    std::vector<TPoint> FPoints1;
    int32_t FCapacity = 0;
    int32_t FMaxSamples = 0;
    int32_t FPointCount = 0;
};
