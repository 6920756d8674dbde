/*
 * Turns each audio channel's buffered sample range into two bars around the current time. A change
 * of either zoom value reaches the window's updateFrom, which stores a new factor in the view and
 * invalidates it; draw then reads the clock once for all rows and takes each row's geometry from
 * computeRow. Ticks ask for the same redraw through onBroadcastTick, limited by one last tick that
 * all views share.
 */
#include "editors/mixerstrip/kpxchannelloadview.h"

#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/record/kpxtimebuffer.h"

#include "components/applicationservices.h"
#include "core/fstring.h"
#include "transport/tgtransport.h"
#include "ui/controls/uvaluebox.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "values/uintvalue.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (KpxChannelLoadView, &UView::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (KpxChannelLoadWindow, &UDocWindow::metaClass, 1);

namespace
{
/** The last tick a load view accepted. */
int32 gKpxChannelLoadLastTick = 0;
constexpr int32 kChannelLoadNameWidth = 200;
} // namespace

KpxChannelLoadView::KpxChannelLoadView (const URect& size) : UView (size) {}

double KpxChannelLoadView::currentTime ()
{
	TGTransport* transport = TGTransport::current ();
	if (transport && transport->getPlayState () == TGTransport::kStarted)
		return transport->getPositionSeconds ();
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	KpxProcessRoot* root = mixer ? mixer->getProcessRoot () : nullptr;
	// The engine's position is in samples, so it needs the transport's rate to become seconds;
	// without a transport the rate is 0 and the result is 0.
	const double rate = transport ? transport->getSampleRate () : 0.0;
	if (!root || rate <= 0.0)
		return 0.0;
	return static_cast<double> (root->getSamplePosition ()) / rate;
}

KpxChannelLoadView::RowBars KpxChannelLoadView::computeRow (int32 y, int32 right, int64 start, int64 end, double rate,
                                                            double time) const
{
	RowBars bars;
	if (rate <= 0.0 || timeZoom <= 0.0)
		return bars;
	const double q = 1.0 / timeZoom;
	const double from = static_cast<double> (start) / rate;
	const double to = static_cast<double> (end) / rate;
	// The buffer must overlap the q seconds either side of the time: at zoom 1 and time 10, one
	// holding 1.0 to 8.9 s ends before 9 and gets no bars.
	if (!(to > time - q && time + q > from))
		return bars;
	const int32 height = static_cast<int32> (rowZoom * 2000);
	// The inner bar: the frame shrunk by a pixel on every side.
	const URect inner (kChannelLoadNameWidth + 1, y + 1, right - 1, y + height - 1);
	const int32 half = inner.getWidth () / 2;
	const int32 x0 = inner.left;
	// A second is q * half pixels long; min stops each bar at its own half of the frame.
	const double behind = std::min<double> (half, (time - from) * q * half);
	const double ahead = std::min<double> (half, (to - time) * q * half);
	const int32 left = x0 + static_cast<int32> (half - behind);
	bars.drawn = true;
	// With y 20, right 600, 20-pixel rows and zoom 1, half is 199: half a second behind gives
	// 99.5, so left is 300 and the bar runs from 301 to 398.
	bars.behind = URect (left + 1, inner.top + 1, left + static_cast<int32> (behind) - 1, inner.bottom - 1);
	bars.ahead = URect (half + kChannelLoadNameWidth + 1, inner.top + 1,
	                    half + static_cast<int32> (ahead) + kChannelLoadNameWidth - 1, inner.bottom - 1);
	return bars;
}

void KpxChannelLoadView::draw (const URect& area)
{
	UDrawPort port (this);
	const URect& client = getClientRect ();
	port.setBrush (UBrush (UColor (5)));
	port.drawRect (client);
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	TGTransport* transport = TGTransport::current ();
	if (!mixer)
		return;
	const double time = currentTime ();
	const double rate = transport ? transport->getSampleRate () : 0.0;
	const double rowHeight = rowZoom * 2000;
	double y = client.top + rowHeight;
	// y advances in the loop header, so an entry skipped below still leaves its row blank; as a
	// double it keeps fractions of a pixel from row to row.
	for (int32 i = 0; i < mixer->getAudioChannelCount (); i++, y += rowHeight)
	{
		auto* channel = dynamic_cast<KPXAudioChannel*> (mixer->getChannelOfKind (1, i));
		if (!channel)
			continue;
		const auto top = static_cast<int32> (y);
		const auto height = static_cast<int32> (rowHeight);
		port.setPen (UPen (UColor (0xFF000000u)));
		port.drawString (channel->getDisplayName ().text16 (), URect (client.left, top, client.left + 200, top + height),
		                 kTextLeft, 0);
		// The same rectangle as computeRow's inner one, so the two must change together; it is
		// drawn even for a row without bars.
		port.frameRect (URect (kChannelLoadNameWidth + 1, top + 1, client.right - 1, top + height - 1));
		int64 start = 0, end = 0;
		channel->getTimeBuffer ().getReadRange (start, end);
		const RowBars bars = computeRow (top, client.right, start, end, rate, time);
		if (!bars.drawn)
			continue;
		port.setBrush (UBrush (UColor (17)));
		port.drawRect (bars.behind);
		port.setBrush (UBrush (UColor (15)));
		port.drawRect (bars.ahead);
	}
}

bool KpxChannelLoadView::onBroadcastTick (int32 tick)
{
	// The distance in unsigned arithmetic: a tick counter that wraps past its
	// top is still 40 apart, and one that starts again lower (another clock)
	// counts as far apart instead of holding every redraw back until it
	// passes the old value.
	if (static_cast<uint32> (tick) - static_cast<uint32> (gKpxChannelLoadLastTick) <= 40u)
		return false;
	// Stored only on acceptance, so refused ticks add up: with ticks 30 apart, the one at 30 is
	// refused and the one at 60 accepted.
	gKpxChannelLoadLastTick = tick;
	invalidate ();
	return true;
}

//------------------------------------------------------------------------
KpxChannelLoadWindow::KpxChannelLoadWindow (const URect& size)
: UDocWindow (size, 509, getTranslatedLiteral ("KPX Channel Load"))
{
	view = new KpxChannelLoadView (URect (0, 24, size.getWidth (), size.getHeight () + 24));
	view->setSizeMode (0xF00);
	addView (view);
	zoom = new UIntValue (0, 100);
	timeZoom = new UIntValue (0, 100);
	zoom->setTarget (this, 1000, false);
	timeZoom->setTarget (this, 1001, false);
	addView (new UValueBox (URect (0, 0, 20, 16), 0x13000000, zoom, u"zoom"));
	addView (new UValueBox (URect (28, 0, 48, 16), 0x13000000, timeZoom, u"xzoom"));
	// Set last, because the notification runs updateFrom, which needs the view and both values: 25
	// of 100 gives n = 0.25.
	zoom->setValueAndNotify (25);
	timeZoom->setValueAndNotify (25);
}

KpxChannelLoadWindow::~KpxChannelLoadWindow ()
{
	for (UIntValue* value : {zoom, timeZoom})
	{
		// The target goes before the reference does, so a value that something else still holds
		// cannot notify a destroyed window.
		value->setTarget (nullptr, 0, false);
		value->release ();
	}
}

void KpxChannelLoadWindow::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (!value || !view || (value != zoom && value != timeZoom))
	{
		UDocWindow::updateFrom (sender, message);
		return;
	}
	// The added constants keep both factors above zero at n = 0: rows stay 5 pixels high and
	// computeRow can still divide by the time zoom.
	const double n = value->getNormalized ();
	if (value == zoom)
		view->setRowZoom (n * 0.05 + 0.0025);
	else
		view->setTimeZoom (n * 10 + 0.05);
	view->invalidate ();
}
