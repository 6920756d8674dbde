/*
 * Draws the mixer's audio routing as one zoomable diagram and manages the single window that show
 * opens for it. Each drawing starts from layout, which reads the mixer and the device manager
 * afresh and returns columns placed in abstract units; draw turns units into pixels with the
 * view's scale, paints the boxes and then runs lines between columns whose buses or ports match.
 * Text width drives geometry: columnWidthFor measures the same names and chain texts that draw
 * later prints, and every step between columns grows with the result. The window owns the zoom
 * value, whose changes reach updateFrom and become a new scale. The open window is remembered in a
 * file-level pointer that show sets and the destructor clears.
 */
#include "editors/mixer/kpxroutingwindow.h"

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/operators/kpxoppatcher.h"

#include "components/applicationservices.h"
#include "devices/ports/pdevice.h"
#include "devices/ports/pport.h"
#include "ui/controls/uvaluebox.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uskincolor.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/graphics/upen.h"
#include "values/uintvalue.h"
#include "ui/views/uscrollview.h"
#include "storage/furl.h"

#include <algorithm>
#include <string>

DEFINE_FCLASS (KpxRoutingView, &UView::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (KpxRoutingWindow, &UBaseView::metaClass, 0);

namespace
{
// A plain pointer that holds no reference. A window constructed directly, without show, is not
// recorded here.
KpxRoutingWindow* gOpenRoutingWindow = nullptr;

const char16* routingTitle ()
{
	return getTranslatedLiteral ("KPX Routing");
}

/** A channel's fill by its kind. */
UColor routingKindColor (int32 kind)
{
	switch (kind)
	{
		case KPXChannel::kAudioChannel: return UColor (uint32 (0xFFB4C8F0));
		case KPXChannel::kGroupChannel: return UColor (uint32 (0xFFF0DC96));
		case KPXChannel::kEffectChannel: return UColor (uint32 (0xFFC8A0E6));
		case KPXChannel::kInputChannel: return UColor (uint32 (0xFFF0B4B4));
		case KPXChannel::kOutputChannel: return UColor (uint32 (0xFFB4F0B4));
		default: return UColor (uint32 (0xFFE6E6E6));
	}
}

/** The text cut to the characters that fit the width at the font size
 * (never between the two halves of a character beyond 16 bits). */
std::u16string routingFitted (std::u16string text, int32 width, int32 fontSize)
{
	// A character is taken as 0.58 of the font size wide. At font size 11 a box of 80 pixels gives
	// 80 / 6.38, so 12 characters; a longer text keeps 11 and ends in a dot.
	const size_t fits = size_t (std::max (1, int32 (width / (fontSize * 0.58))));
	if (text.size () > fits)
	{
		size_t kept = fits > 1 ? fits - 1 : fits;
		// A high surrogate as the last kept unit would lose its partner, so it is dropped too.
		// With room for one character no dot is added, and a text that begins with a surrogate
		// pair then comes out empty.
		if (kept > 0 && text[kept - 1] >= 0xD800 && text[kept - 1] < 0xDC00)
			kept--;
		text = text.substr (0, kept) + (fits > 1 ? u"." : u"");
	}
	return text;
}

/** A column's name: its device's, its bus's or its channel's, 16-bit (a
 * name the 8-bit code page does not hold came out empty through it). */
std::u16string routingName (const KpxRoutingView::Column& c)
{
	String name;
	// The order matters: a bus column also carries its channel, so the bus has to be asked before
	// the channel. A column with neither device nor bus must have a channel, as it is used
	// unchecked.
	if (c.device)
		name.assign (c.device->getDisplayName ());
	else if (c.bus)
		name.assign (c.bus->getName ());
	else
		name.assign (c.channel->getDisplayName ());
	return std::u16string (name.text16 ());
}
} // namespace

//------------------------------------------------------------------------
// KpxRoutingView
//------------------------------------------------------------------------

std::string KpxRoutingView::operatorText (KpxOpPatcher* patcher)
{
	std::string text;
	if (KpxOperator* insert = patcher->getInsert ())
	{
		// The splitter is tested before the generic branch, which would print its class name
		// instead of its eight delays. Each entry ends in a space, the last one included.
		if (auto* splitter = FCast<KpxOpChannelSplitter> (insert))
		{
			// Each output's delay stage: the tap's output delay (0 without one).
			for (int32 output = 0; output < 8; output++)
				text += std::to_string (output) + ":" + std::to_string (splitter->getTapOutputDelay (output)) + " ";
			return text;
		}
		// A delay shows its figure even at 0, whereas the inserts below add theirs only above 0.
		if (std::string (insert->getClassName ()) == "KpxOpDelay")
			return "delay: " + std::to_string (insert->getDelay ());
		text = insert->getClassName ();
		if (text.rfind ("KpxOp", 0) == 0)
			text.erase (0, 5);
		if (insert->getDelay () > 0)
			text += " " + std::to_string (insert->getDelay ());
		return text;
	}
	text = utf8Of (patcher->getName ());
	// Only a trailing " patcher" is cut, which the length check ensures: in "test patcher" it is
	// found at 4, and 4 + 8 equals the size 12, so "test" remains. A name with the word further
	// inside stays whole.
	if (const size_t at = text.rfind (" patcher"); at != std::string::npos && at + 8 == text.size ())
		text.erase (at);
	return text;
}

// Finds the longest text among the column names and the chain boxes, then turns its length into
// units. A character is 6380 units, so a 16-character column name needs 17 * 6380 + 4000 = 112460.
// "In" needs 23140 and is raised to 80000; from 27 characters on the upper limit of 180000
// applies. A column of kind 0 must have its channel set.
double KpxRoutingView::columnWidthFor (const std::vector<Column>& columns)
{
	// A box's text sits inside its frame (2000 a side) and, for a chain
	// box, inside the column's margin (3000 a side) and its own frame.
	size_t longest = 0;
	double margin = 2 * 2000;
	for (const Column& c : columns)
	{
		longest = std::max (longest, routingName (c).size ());
		if (c.kind != 0)
			continue;
		KpxProcessChannel* process = c.channel->getProcessChannel ();
		int32 boxes = 0;
		// A channel without a process channel skips the loop. The limit of 64 boxes matches the
		// one layout uses when it counts a chain.
		for (KpxOpPatcher* p = process ? process->getChainStart () : nullptr; p && boxes < 64; p = p->getNext (), boxes++)
		{
			KpxOperator* insert = p->getInsert ();
			if (insert && FCast<KpxOpChannelSplitter> (insert))
				continue; // the delays of eight outputs: a figure, cut to the box
			const size_t length = operatorText (p).size ();
			if (length > longest)
			{
				// The margin goes with the text that set the length. If a chain text merely ties
				// with a name, the smaller margin stays, and the spare character of 6380 units
				// covers the 4000 difference.
				longest = length;
				margin = 2 * 3000 + 2 * 1000;
			}
		}
	}
	return std::clamp (double (longest + 1) * kCharacterWidth + margin, kColumnWidth, kMaxColumnWidth);
}

KpxRoutingView::KpxRoutingView (const URect& frame) : UView (frame)
{
}

void KpxRoutingView::setScale (double value)
{
	// Zero and negative values become 0.00001, so the scale stays positive.
	scale = std::max (value, 0.00001);
	invalidate ();
}

int32 KpxRoutingView::laneCount (KpxOpBus* bus)
{
	return bus ? std::clamp (bus->getOutputChannels (), 1, 64) : 1;
}

// Works in two phases: a first list serves only to measure the common width, then the real columns
// are placed from left to right as input devices, input buses, channels, output buses and output
// devices. Later code relies on the left edges being final, because lines are drawn relative to
// them.
std::vector<KpxRoutingView::Column> KpxRoutingView::layout () const
{
	std::vector<Column> columns;
	// Without a mixer the list is empty, and draw then leaves just the background.
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (!mixer)
		return columns;
	double width = kColumnWidth;
	std::vector<KPXChannel*> channels;
	// The channels of the mixer's kind lists, in mixer order: the folder
	// also holds an export's own channels while it runs, which no engineer
	// routes.
	for (int32 i = 0; i < mixer->countAllChannels (); i++)
		if (KPXChannel* channel = mixer->getChannel (i))
			channels.push_back (channel);
	// The device layer's devices: input side first, output side last.
	std::vector<PDevice*> devices;
	if (PTiroxManager* manager = PTiroxManager::instance ())
		for (int32 i = 0; i < manager->countDevices () && i < 64; i++)
			if (PDevice* device = manager->getDeviceAt (i))
				devices.push_back (device);
	// The width first, from the columns' texts (their places follow it).
	{
		std::vector<Column> named;
		for (PDevice* device : devices)
			named.push_back ({1, 0, nullptr, nullptr, 0, device, 0});
		for (KPXChannel* channel : channels)
		{
			// These entries have no place yet, as columnWidthFor reads kind, names and chains but
			// not positions. Buses of all listed channels are measured here, though only those of
			// input and output channels get a column below.
			named.push_back ({0, 0, channel, nullptr, 64});
			if (channel->getInputBus ())
				named.push_back ({10, 0, channel, channel->getInputBus (), 0});
			if (channel->getOutputBus ())
				named.push_back ({11, 0, channel, channel->getOutputBus (), 0});
		}
		width = columnWidthFor (named);
	}
	// Widening the columns widens the steps by the same amount, so the gaps stay constant: 6000
	// units after a device and 12000 after a channel.
	const double grown = width - kColumnWidth;
	const double deviceStep = kDeviceStep + grown;
	const double channelStep = kChannelStep + grown;
	for (size_t d = 0; d < devices.size (); d++)
		columns.push_back ({1, kLane + deviceStep * double (d), nullptr, nullptr, 0, devices[d], int32 (d) + 1});
	double x = kLane + deviceStep * double (devices.size ());
	double lastInput = -1;
	for (KPXChannel* channel : channels)
		if (channel->getKind () == KPXChannel::kInputChannel && channel->getInputBus ())
		{
			// The space before a bus column is two lanes plus one per speaker, 24000 units for
			// stereo. It is added before the column is stored, so x is the column's left edge at
			// that point.
			x += 2 * kLane + kLane * laneCount (channel->getInputBus ());
			columns.push_back ({10, x, channel, channel->getInputBus (), 0});
			lastInput = x;
			x += width;
		}
	// Continues one lane after the last input bus. With no input bus the channels start right
	// after the device steps, at 0 when there are no devices either.
	x = lastInput >= 0 ? lastInput + width + kLane : deviceStep * double (devices.size ());
	double last = x;
	for (KPXChannel* channel : channels)
	{
		// Makes room for the vertical lines that bundle draws to the left of its destination. For
		// stereo these stand 12000 and 18000 units before the column; the extra 18000 together
		// with the 12000 left over from the channel step keeps them clear of the column before.
		if (channel->getInputBus ())
			x += kLane + kLane * laneCount (channel->getInputBus ());
		Column column {0, x, channel, nullptr, 0};
		// The count is what draw later uses as the bound of its own walk along the chain.
		if (KpxProcessChannel* process = channel->getProcessChannel ())
			for (KpxOpPatcher* p = process->getChainStart (); p && column.operators < 64; p = p->getNext ())
				column.operators++;
		columns.push_back (column);
		last = x;
		x += channelStep;
	}
	x = last + width + kLane;
	for (KPXChannel* channel : channels)
		if (channel->getKind () == KPXChannel::kOutputChannel && channel->getOutputBus ())
		{
			x += 2 * kLane + kLane * laneCount (channel->getOutputBus ());
			columns.push_back ({11, x, channel, channel->getOutputBus (), 0});
			x += width;
		}
	x += kLane;
	// The same devices appear a second time as kind 2, with the same place numbers, to receive the
	// output side's lines.
	for (size_t d = 0; d < devices.size (); d++)
		columns.push_back ({2, x + deviceStep * double (d), nullptr, nullptr, 0, devices[d], int32 (d) + 1});
	// The width is stored last in one sweep, since the columns above were created with the default
	// width.
	for (Column& column : columns)
		column.width = width;
	return columns;
}

KpxRoutingView::Palette KpxRoutingView::palette ()
{
	Palette p;
	UColor probe;
	UIDescription* skin = UIWizard::current ().getDescription ();
	// Only whether the skin knows this one colour counts; the value put into probe is not used. No
	// skin at all also selects the plain colours.
	p.fromSkin = skin && skin->getColor ("portBoxFillColor", probe);
	// All from the skin or none: a skin without the box colours keeps the
	// plain diagram whole, not light texts on its light boxes.
	auto pick = [&p] (const char8* name, int32 plain) { return p.fromSkin ? UColor (USkinColor (name, UColor (plain))) : UColor (plain); };
	p.back = pick ("deviceWindowBack", 4);
	p.frame = pick ("portBoxFrameColor", 0);
	p.text = pick ("portBoxMarkColor", 0);
	p.boxFill = pick ("portBoxFillColor", 4);
	p.chainFill = pick ("panelback", 4);
	p.chainText = pick ("labelcolor", 0);
	p.line = pick ("portBoxFrameColor", 0);
	p.input = pick ("inputPortColor", 12);
	p.output = pick ("outputPortColor", 15);
	// The inner colour is for a thinner line laid over the output line. With the skin's colours
	// both are equal, so the line looks like one piece.
	p.outputInner = p.fromSkin ? p.output : UColor (17);
	return p;
}

UColor KpxRoutingView::fillOf (const Column& c, const Palette& colors)
{
	// A device column has no channel, so -1 stands in for its kind; device and bus columns are
	// coloured by the column's own kind.
	return fillOf (c.kind, c.channel ? c.channel->getKind () : -1, colors);
}

UColor KpxRoutingView::fillOf (int32 kind, int32 channelKind, const Palette& colors)
{
	if (!colors.fromSkin)
		return kind == 1    ? UColor (255 << 8, 100 << 8, 100 << 8, 0xFF00)
		       : kind == 2  ? UColor (100 << 8, 255 << 8, 100 << 8, 0xFF00)
		       : kind == 10 ? UColor (240 << 8, 180 << 8, 180 << 8, 0xFF00)
		       : kind == 11 ? UColor (180 << 8, 240 << 8, 180 << 8, 0xFF00)
		                    : routingKindColor (channelKind);
	const UColor accent = kind == 1 || kind == 10   ? colors.input
	                      : kind == 2 || kind == 11 ? colors.output
	                                                : routingKindColor (channelKind);
	// A device stands out of the buses it feeds.
	UColor fill (colors.boxFill);
	// Devices take 45 percent of the accent colour, buses and channels 30 percent.
	fill.mix (accent, kind == 1 || kind == 2 ? 0.45f : 0.3f);
	return fill;
}

// Paints in layers: background, boxes, the lines below the columns, then the device lines above
// them. The columns are fetched once and stay unchanged throughout, so the pointers and references
// into the list hold until the end.
void KpxRoutingView::draw (const URect& area)
{
	UDrawPort port (this);
	const Palette colors = palette ();
	port.setBrush (UBrush (colors.back));
	port.drawRect (area);
	const std::vector<Column> columns = layout ();
	// At the opening scale of 0.00105 this is 20000 * 0.00105 * 0.55 = 11.55, so 11 pixels. At
	// full zoom it would be 55 and is held at 40; at the smallest zoom it is held at 6.
	const int32 fontSize = std::clamp (int32 (kOperatorHeight * scale * 0.55), 6, 40);
	// Every rectangle is at least one pixel wide and high, so that boxes do not vanish at small
	// scales.
	auto rect = [this] (double left, double top, double right, double bottom) {
		return URect (px (left), px (top), std::max (px (right), px (left) + 1), std::max (px (bottom), px (top) + 1));
	};
	UFont font (1, fontSize);
	// The frame is a full rectangle in the frame colour with the fill painted over its inside, so
	// the order of the two matters. The label gets at most the top 20000 units, which leaves the
	// rest of a column to its chain boxes.
	auto box = [&] (double left, double top, double width, double height, const UColor& fill, const UColor& ink,
	                const std::u16string& label, double frameWidth) {
		const String text (routingFitted (label, px (width - 2 * frameWidth), fontSize).c_str ());
		font.setColor (ink);
		port.setFont (font);
		port.setBrush (UBrush (colors.frame));
		port.drawRect (rect (left, top, left + width, top + height));
		const double inset = frameWidth;
		port.setBrush (UBrush (fill));
		port.drawRect (rect (left + inset, top + inset, left + width - inset, top + height - inset));
		port.drawString (text.text16 (), rect (left + inset, top + inset, left + width - inset, top + std::min (height, 20000.0)),
		                 0, 1);
	};
	// The columns with their names; a channel's chain below its name.
	for (const Column& c : columns)
	{
		box (c.left, kColumnTop, c.width, kColumnHeight, fillOf (c, colors), colors.text, routingName (c), 2000);
		if (c.kind != 0)
			continue;
		KpxProcessChannel* process = c.channel->getProcessChannel ();
		double top = kColumnTop + 24000;
		int32 drawn = 0;
		for (KpxOpPatcher* p = process ? process->getChainStart () : nullptr; p && drawn < c.operators; p = p->getNext (), drawn++)
		{
			// Stops before a box would run over the column's bottom. The first box starts at 68000
			// and the limit is 541000, so fifteen boxes fit; the fifteenth ends at 536000.
			if (top + kOperatorHeight > kColumnTop + kColumnHeight - 3000)
				break;
			box (c.left + 3000, top, c.width - 6000, kOperatorHeight, colors.chainFill, colors.chainText,
			    std::u16string (textOfUtf8 (operatorText (p)).text16 ()), 1000);
			if (p->getNext ())
			{
				// The link to the next box: a pin on this box's bottom and the drop.
				port.setBrush (UBrush (colors.frame));
				port.drawRect (rect (c.left + 3000 + kLane - 2000, top + kOperatorHeight - 2000, c.left + 3000 + kLane + 2000,
				                     top + kOperatorHeight + 2000));
				port.setPen (UPen (colors.frame, std::max (1, px (1000)), false));
				port.moveTo (UPoint (px (c.left + 3000 + kLane), px (top + kOperatorHeight)));
				port.lineTo (UPoint (px (c.left + 3000 + kLane), px (top + kOperatorStep)));
			}
			top += kOperatorStep;
		}
	}
	// One line per speaker below the columns from source to destination.
	const double bottom = kColumnTop + kColumnHeight;
	// How far below the columns the next bundle starts. It grows by the lanes already used, so
	// that successive buses get bands of their own, and bundle reads it by reference.
	double base = 0;
	// Each lane leaves the source's bottom, runs across below the columns, climbs beside the
	// destination and enters it from above. For the first lane with base 0, h is 6000: down from
	// 544000 to 550000, across to 12000 left of the destination, up to 38000, then right and down
	// into the top at 44000. Each further lane lies 6000 units further out on all of these
	// stretches.
	auto bundle = [&] (const Column& from, const Column& to, int32 lanes, const UColor& color) {
		port.setPen (UPen (color, std::max (1, px (2000)), false));
		for (int32 k = 0; k < lanes; k++)
		{
			const double h = kLane * (k + 1);
			const double below = bottom + base + h;
			const double beside = to.left - kLane - h;
			port.moveTo (UPoint (px (from.left + h), px (bottom)));
			port.lineTo (UPoint (px (from.left + h), px (below)));
			port.lineTo (UPoint (px (beside), px (below)));
			port.lineTo (UPoint (px (beside), px (kColumnTop - h)));
			port.lineTo (UPoint (px (to.left + h), px (kColumnTop - h)));
			port.lineTo (UPoint (px (to.left + h), px (kColumnTop)));
		}
	};
	// Finds the column of a channel itself, passing over bus columns that carry the same channel.
	// Null means the channel has no column, and callers then draw nothing.
	auto channelColumn = [&columns] (KPXChannel* channel) -> const Column* {
		for (const Column& c : columns)
			if (c.kind == 0 && c.channel == channel)
				return &c;
		return nullptr;
	};
	// Input buses into their input channels.
	for (const Column& c : columns)
		if (c.kind == 10)
			if (const Column* to = channelColumn (c.channel))
			{
				bundle (c, *to, laneCount (c.bus), colors.line);
				base += kLane * laneCount (c.bus);
			}
	// Input channels into the audio channels that read them; channels into
	// groups, then into outputs.
	base = 0;
	// One destination kind per pass: audio channels, groups, outputs. The base carries on across
	// the three passes, so their bundles share one sequence of bands.
	for (int32 pass = 0; pass < 3; pass++)
	{
		const int32 into = pass == 0 ? int32 (KPXChannel::kAudioChannel) : pass == 1 ? int32 (KPXChannel::kGroupChannel) : int32 (KPXChannel::kOutputChannel);
		for (const Column& to : columns)
		{
			if (to.kind != 0 || to.channel->getKind () != into || !to.channel->getInputBus ())
				continue;
			KpxOpBus* bus = to.channel->getInputBus ();
			bool any = false;
			for (const Column& from : columns)
			{
				// Two channels are joined when the output bus of one is the very object that is
				// the input bus of the other. A channel is not joined to itself.
				if (from.kind != 0 || from.channel == to.channel || from.channel->getOutputBus () != bus)
					continue;
				// Audio channels take lines from input channels only; another channel writing to
				// the same bus is passed over in this pass.
				if (pass == 0 && from.channel->getKind () != KPXChannel::kInputChannel)
					continue;
				// On the light back the destination's pale colour is darkened
				// to be seen; on the skin's dark back it reads as it is.
				bundle (from, to, laneCount (bus),
				        pass == 0                                                ? colors.input
				        : routingKindColor (into) == UColor (uint32 (0xFFE6E6E6)) ? colors.line
				        : colors.fromSkin                                        ? routingKindColor (into)
				                                                                 : UColor (0, 0x6000, 0, 0xFF00));
				any = true;
			}
			// The base moves on once per destination, after all its sources, so sources feeding
			// the same bus run together in one band. A destination without sources takes no space;
			// a stereo one takes 18000 units.
			if (any)
				base += kLane + kLane * laneCount (bus);
		}
	}
	// Output channels into their output buses.
	base = 0;
	for (const Column& c : columns)
		if (c.kind == 11)
			if (const Column* from = channelColumn (c.channel))
			{
				bundle (*from, c, laneCount (c.bus), colors.line);
				base += kLane * laneCount (c.bus);
			}
	// Above the columns: each device to the pins of the input buses on its
	// ports (red), the pins of the output buses to their device (green),
	// every line at a height of its own.
	double height = kColumnTop - kLane;
	// The place offsets the line's foot on the device box, so the first device's lines start 6000
	// units in and the second's 12000. The height is read at the time of the call, so the caller
	// moves it on after each line.
	auto deviceLine = [&] (const Column& device, double laneX, const UColor& color, int32 width) {
		const double deviceX = device.left + kLane * device.place;
		port.setPen (UPen (color, std::max (1, px (width)), false));
		port.moveTo (UPoint (px (deviceX), px (kColumnTop)));
		port.lineTo (UPoint (px (deviceX), px (height)));
		port.lineTo (UPoint (px (laneX), px (height)));
		port.lineTo (UPoint (px (laneX), px (kColumnTop)));
	};
	for (const Column& device : columns)
		for (const Column& c : columns)
		{
			const bool input = device.kind == 1 && c.kind == 10;
			if (!(input || (device.kind == 2 && c.kind == 11)))
				continue;
			// A bus of another class gives null here, which ends the pin loop at once and leaves
			// that bus without device lines.
			auto* bus = FCast<KpxOpTiroxBus> (c.bus);
			for (int32 pin = 0; bus && pin < bus->getPinCount () && pin < 64; pin++)
			{
				// Just the first connection of a pin is followed. An unconnected pin, or one on
				// another device's port, draws nothing for this device.
				PPort* connected = bus->getPin (pin) ? bus->getPin (pin)->getConnection (0) : nullptr;
				if (!connected || connected->getDevice () != device.device)
					continue;
				// Input pins count from the column's left edge, output pins from its right: on a
				// column 80000 wide, output pins 0 and 1 stand at 74000 and 68000.
				const double laneX = input ? c.left + kLane * (pin + 1) : c.left + c.width - kLane * (pin + 1);
				if (input)
					deviceLine (device, laneX, colors.input, 2000);
				else
				{
					deviceLine (device, laneX, colors.output, 2000);
					// Drawn after the wider line and at the same height, so it lies along the
					// middle of it; the height must not change between the two calls.
					deviceLine (device, laneX, colors.outputInner, 1000);
				}
				height -= kLane;
			}
		}
}

//------------------------------------------------------------------------
// KpxRoutingWindow
//------------------------------------------------------------------------

KpxRoutingWindow::KpxRoutingWindow (const URect& frame)
: UBaseView (frame, kRoutingWindowStyle, routingTitle ()), zoom (new UIntValue (0, 100))
{
	setName (u"KPX Routing");
	const int32 w = frame.getWidth ();
	const int32 h = frame.getHeight ();
	routingView = new KpxRoutingView (URect (0, 0, 10000, 8000));
	// The scroll view starts 20 pixels down to leave the strip above it for the zoom box, and
	// keeps 4 pixels free at the other sides.
	auto* scroller = new UScrollView (URect (4, 20, w - 4, h - 4), UScrollView::kHScroll | UScrollView::kVScroll | UScrollView::kBorder,
	                                  routingView, 0);
	scroller->setFlag (kAttachLeft | kAttachTop | kAttachRight | kAttachBottom, true);
	addView (scroller);
	zoom->setValue (kInitialZoom);
	zoom->setTarget (this, kZoomTag, false);
	addView (new UValueBox (URect (4, 2, 84, 18), 0, zoom, u"Zoom"));
	// Sets the first scale directly rather than relying on a change message: zoom 20 of 100 is 0.2
	// normalised, which gives 0.00105.
	routingView->setScale (scaleOfZoom (zoom->getNormalized ()));
}

KpxRoutingWindow::~KpxRoutingWindow ()
{
	// The comparison keeps a window that is not the recorded one from clearing the record of
	// another.
	if (gOpenRoutingWindow == this)
		gOpenRoutingWindow = nullptr;
	// The value stops reporting to this window before the views are taken down, and the window's
	// own reference to it is given up last, after the zoom box that uses it has been removed.
	zoom->setTarget (nullptr, 0, false);
	removeAllViews ();
	zoom->release ();
}

void KpxRoutingWindow::updateFrom (CmObject* sender, int32 message)
{
	// Zoom changes are handled here in full; messages from other senders, or with no sender, go to
	// the base class.
	if (sender && sender == zoom)
	{
		if (routingView)
			routingView->setScale (scaleOfZoom (zoom->getNormalized ()));
		return;
	}
	UBaseView::updateFrom (sender, message);
}

KpxRoutingWindow* KpxRoutingWindow::current ()
{
	return gOpenRoutingWindow;
}

UWindow* KpxRoutingWindow::show ()
{
	// A recorded view that has no window falls through to making a new one, which then replaces it
	// in the record.
	if (KpxRoutingWindow* shown = gOpenRoutingWindow)
		if (UWindow* window = shown->getWindow ())
		{
			window->bringForward (); // also where its close box hid it
			return window;
		}
	if (!KPXMixerDevice::getInstance ())
		return nullptr;
	auto* view = new KpxRoutingWindow (URect (40, 40, 1000, 480));
	// Recorded before the window is made, so current already returns the view during that call; a
	// failure below takes the record back and releases the view.
	gOpenRoutingWindow = view;
	UWindow* window = view->setWindowType (UBaseView::kDocument, false, true);
	if (!window)
	{
		gOpenRoutingWindow = nullptr;
		view->release ();
		return nullptr;
	}
	window->setTitle (routingTitle ());
	view->release (); // the window holds the view
	return window;
}
