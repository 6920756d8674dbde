// A diagnostic of the disk loaders: for every audio channel of the mixer a
// row with its name and a bar of how much audio its playback time buffer
// holds around the current time, growing left for audio behind the time and
// right for audio ahead of it. KpxChannelLoadWindow ("KPX Channel Load")
// holds the view and two boxes, "zoom" (the row height) and "xzoom" (the
// time scale).
//
// Threads: main thread; the read ranges it draws come from the time
// buffers' sequence-checked read slots, which the loader threads publish.
#pragma once

#include "ui/views/udialog.h"
#include "ui/views/uview.h"

#include <vector>

class UIntValue;

class KpxChannelLoadView : public UView
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxChannelLoadView, UView)

	/** The bars of one row: behind and ahead of the time (empty when the
	 * buffer lies outside the time scale's window). */
	struct RowBars
	{
		bool drawn = false;
		URect behind;
		URect ahead;
	};

	explicit KpxChannelLoadView (const URect& size);

	double getRowZoom () const { return rowZoom; }
	double getTimeZoom () const { return timeZoom; }
	/** Rows of rowZoom x 2000 pixels. */
	void setRowZoom (double zoom) { rowZoom = zoom; }
	/** Bars on the scale 1 / timeZoom. */
	void setTimeZoom (double zoom) { timeZoom = zoom; }
	/** The bars of a row at y for a buffer of [start, end) samples at the
	 * rate, around the time (seconds), in a client from left to right. */
	RowBars computeRow (int32 y, int32 right, int64 start, int64 end, double rate, double time) const;
	/** The current time: the running transport's position, else the
	 * engine's position in seconds; 0 without either. */
	static double currentTime ();
	void draw (const URect& area) override;
	/** A desktop tick: more than 40 after the last one accepted (by any load
	 * view, counted across a wrap of the counter), the view redraws; so does
	 * a tick before the last one. True when it did. */
	bool onBroadcastTick (int32 tick);

private:
	double rowZoom = 1.0;
	double timeZoom = 8.0;
};

class KpxChannelLoadWindow : public UDocWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxChannelLoadWindow, UDocWindow)
	explicit KpxChannelLoadWindow (const URect& size);
	~KpxChannelLoadWindow () override;
	/** Tag 1000: row zoom n x 0.05 + 0.0025; tag 1001: time zoom n x 10 +
	 * 0.05 (n the value's normalized form); the view redraws. */
	void updateFrom (CmObject* sender, int32 message) override;
	KpxChannelLoadView* getLoadView () const { return view; }
	UIntValue* getZoomValue () const { return zoom; }
	UIntValue* getTimeZoomValue () const { return timeZoom; }

private:
	KpxChannelLoadView* view = nullptr; ///< a child view
	UIntValue* zoom = nullptr;
	UIntValue* timeZoom = nullptr;
};
