/*
 * Declares two thin wrappers over platform controls. Their fields hold the settings beyond the
 * life of a window: InitializeWindow sends them to each new one, so they can be set before any
 * exists. The track bar reports movement by the user through Changed and OnChange, while the
 * progress bar shows what code gives it and declares no event of its own.
 */
#pragma once
// Track bars and progress bars. Setting a track bar's Position by code
// fires nothing; moving it fires OnChange for every step and once more as
// the mouse is released.

#include "platform/vcl/controls/TWinControl.h"

enum TTrackBarOrientation { trHorizontal, trVertical };
enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };
// tsAuto draws a tick every Frequency positions; tsManual leaves the ticks to SetTick.
enum TTickStyle { tsNone, tsAuto, tsManual };

class KN_EXPORT TTrackBar : public TWinControl {
    VCL_CLASS(TTrackBar, TWinControl)

    explicit TTrackBar(TComponent* owner);

    TTrackBarOrientation Orientation() const { return orientation_; }
    void SetOrientation(TTrackBarOrientation o);
    int Min() const { return min_; }
    void SetMin(int v);
    int Max() const { return max_; }
    void SetMax(int v);
    // Not const: with a window it asks the platform and stores the answer in position_.
    int Position();
    void SetPosition(int v);
    int Frequency() const { return frequency_; }
    void SetFrequency(int v);
    int LineSize() const { return lineSize_; }
    void SetLineSize(int v);
    int PageSize() const { return pageSize_; }
    void SetPageSize(int v);
    TTickStyle TickStyle() const { return tickStyle_; }
    void SetTickStyle(TTickStyle s);
    TTickMark TickMarks() const { return tickMarks_; }
    void SetTickMarks(TTickMark m);
    int SelStart() const { return selStart_; }
    void SetSelStart(int v);
    int SelEnd() const { return selEnd_; }
    void SetSelEnd(int v);
    void SetTick(int value);

    TNotifyEvent OnChange;

    static void Publish(kn::vcl::TPublished<TTrackBar>& p);

protected:
    void CreateParams(TCreateParams& params) override;
    void InitializeWindow() override;
    // Called by DestroyHandle before the window goes, so a rebuild after a style change keeps the
    // position.
    void SaveWindowState() override;
    virtual void Changed();
    void CNScroll(TMessage& m);

private:
    // Does nothing without a window, so setters can call it at any time.
    void Send(UINT msg, WPARAM w, LPARAM l);

    TTrackBarOrientation orientation_ = trHorizontal;
    int min_ = 0;
    int max_ = 10;
    // A copy; while a window exists, it can be older than what the window holds.
    int position_ = 0;
    int frequency_ = 1;
    int lineSize_ = 1;
    int pageSize_ = 2;
    TTickStyle tickStyle_ = tsAuto;
    TTickMark tickMarks_ = tmBottomRight;
    int selStart_ = 0;
    int selEnd_ = 0;
};

enum TProgressBarOrientation { pbHorizontal, pbVertical };

class KN_EXPORT TProgressBar : public TWinControl {
    VCL_CLASS(TProgressBar, TWinControl)

    explicit TProgressBar(TComponent* owner);

    int Min() const { return min_; }
    void SetMin(int v);
    int Max() const { return max_; }
    void SetMax(int v);
    int Position();
    void SetPosition(int v);
    int Step() const { return step_; }
    void SetStep(int v);
    bool Smooth() const { return smooth_; }
    void SetSmooth(bool smooth);
    TProgressBarOrientation Orientation() const { return orientation_; }
    void SetOrientation(TProgressBarOrientation o);
    // Wraps round to Min when a step would pass Max; StepBy stops at the ends instead.
    void StepIt();
    void StepBy(int delta);

    static void Publish(kn::vcl::TPublished<TProgressBar>& p);

protected:
    void CreateParams(TCreateParams& params) override;
    void InitializeWindow() override;

private:
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int step_ = 10;
    bool smooth_ = false;
    TProgressBarOrientation orientation_ = pbHorizontal;
};
