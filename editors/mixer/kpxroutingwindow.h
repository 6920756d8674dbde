// The routing window "KPX Routing": the mixer's whole audio routing as one
// diagram read from the live objects on every drawing. Columns from left to
// right: the input buses, every mixer channel with the patchers and inserts
// of its chain top to bottom, the output buses; below the columns one line
// per speaker for every bus that joins two of them (input bus to input
// channel, input channel to the audio channels reading it, channels into
// groups and outputs, output channel to its output bus), each bus's
// bundle below the one before. The zoom box at the top left scales the
// diagram (0 to 100, 20 as opened: texts 11 pixels high); the diagram
// scrolls in its window.
// Opened by the Devices menu's "KPX Routing". Main thread.
#pragma once

#include "ui/graphics/ucolor.h"
#include "ui/views/ubaseview.h"

#include <string>
#include <vector>

class KPXChannel;
class KpxOpBus;
class KpxOpPatcher;
class PDevice;
class UIntValue;
class UWindow;

/** The diagram; it keeps nothing between drawings but its scale. */
class KpxRoutingView : public UView
{
public:
	DECLARE_CMCLASS (KpxRoutingView, UView)

	/** The units of the diagram (the view multiplies them by the scale). */
	static constexpr double kColumnWidth = 80000;
	static constexpr double kColumnHeight = 500000;
	static constexpr double kColumnTop = 44000;
	static constexpr double kLane = 6000;
	static constexpr double kChannelStep = 92000;
	/** A device box and the gap after it. */
	static constexpr double kDeviceStep = 86000;
	static constexpr double kOperatorStep = 32000;
	static constexpr double kOperatorHeight = 20000;
	/** A character of a box's text at the diagram's font (0.55 of a chain
	 * box's height), and the widest a column grows to show its texts whole. */
	static constexpr double kCharacterWidth = kOperatorHeight * 0.55 * 0.58;
	static constexpr double kMaxColumnWidth = 180000;

	explicit KpxRoutingView (const URect& frame = URect ());
	KpxRoutingView (const KpxRoutingView& other) = default;

	/** Pixels per unit. */
	double getScale () const { return scale; }
	void setScale (double value);

	/** One column of the diagram, in units. */
	struct Column
	{
		int32 kind = 0;       ///< 0 a channel, 10 an input bus, 11 an output bus, 1 and 2 a device (input, output side)
		double left = 0;
		KPXChannel* channel = nullptr;
		KpxOpBus* bus = nullptr;
		int32 operators = 0;  ///< boxes of the channel's chain
		PDevice* device = nullptr; ///< a device-layer device (kinds 1 and 2)
		int32 place = 0;      ///< the device's place in the manager's list, from 1
		double width = kColumnWidth; ///< the same for every column of a layout
	};
	/** The columns as the mixer has them now (read afresh). */
	std::vector<Column> layout () const;
	/** The column width that shows the widest name whole: a column's, a
	 * device's or a chain box's (a splitter's delays aside), at least
	 * kColumnWidth, at most kMaxColumnWidth. */
	static double columnWidthFor (const std::vector<Column>& columns);
	/** The speaker count a bus's lines take (at least 1). */
	static int32 laneCount (KpxOpBus* bus);
	/** A chain box's text: a splitter's delay per output ("0:0 1:12 ..."
	 * for outputs 0 to 7), a delay's "delay: %d", another insert's kind and
	 * delay, else the patcher's name. */
	static std::string operatorText (KpxOpPatcher* patcher);

	/** The diagram's colours: the skin's where it has them (the device
	 * window's back, the port boxes' frame, fill and text, the ports'
	 * input and output colours; the dark skin's), else the light ones of
	 * the plain diagram (grey back, black frames, texts and lines, red in,
	 * green out). */
	struct Palette
	{
		UColor back, frame, text, boxFill, chainFill, chainText, line, input, output, outputInner;
		bool fromSkin = false; ///< the boxes tinted from the skin's box fill
	};
	static Palette palette ();
	/** A column's box: its kind's colour (the device's and bus's side, the
	 * channel's kind); with the skin's colours that colour tints the skin's
	 * dark box fill, so its text reads light on it. */
	static UColor fillOf (const Column& column, const Palette& colors);
	/** The same by the column's kind and, for a channel, its channel's kind. */
	static UColor fillOf (int32 columnKind, int32 channelKind, const Palette& colors);

	void draw (const URect& area) override;

private:
	double scale = 0.001;
	int32 px (double units) const { return int32 (units * scale); }
};

class KpxRoutingWindow : public UBaseView
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxRoutingWindow, UBaseView)

	static constexpr int32 kZoomTag = 1000;
	/** A document window: sizable, titled, closable, framed, no initial focus. */
	static constexpr uint64 kRoutingWindowStyle = 509;
	/** Opened at scale 0.00105: the names and the chain boxes' texts 11
	 * pixels high, readable at once (12 drew them at 7). */
	static constexpr int32 kInitialZoom = 20;

	/** The diagram of 10000 x 8000 pixels in a scroll view following the
	 * window, and the zoom box. */
	explicit KpxRoutingWindow (const URect& frame);
	~KpxRoutingWindow () override;

	KpxRoutingView* getRoutingView () const { return routingView; }
	UIntValue* getZoomValue () const { return zoom; }
	/** scale = zoom (normalised) x 0.005 + 0.00005. */
	static double scaleOfZoom (double normalized) { return normalized * 0.005 + 0.00005; }

	/** The open window brought to the front, else a new one; null when
	 * there is no mixer or no window could be made. */
	static UWindow* show ();
	static KpxRoutingWindow* current ();

	void updateFrom (CmObject* sender, int32 message) override;

private:
	KpxRoutingView* routingView = nullptr; ///< the scroll view holds it
	UIntValue* zoom = nullptr;             ///< owned
};
