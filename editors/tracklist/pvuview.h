// The level meter of a track header: a skin element named "meter" in a
// track's template becomes a PVuView on the track's channel. It holds one
// vertical bar per meter channel (one or two side by side, one pixel apart)
// or one combined bar ("allMeter") when the view is too narrow, the meter is
// "simple" or the channel has more than two meter channels; it rebuilds them
// when the channel's "vuCount" changes or the view's width does. The bars
// are UVuBarScales (levels on the bar law of the volume helper) when the
// channel asks for logarithmic meters ("useLogaVuMeter"), plain bar scales
// otherwise, drawn in the VU colours: the bar in vuMeterForeColor, the
// background of "usebackcolor" meters in vuMeterBackColor. The view hears
// the meter bitmap provider, so a change of the meter colours shows at once.
// Main thread only: the levels are filled on the idle pass.
#pragma once

#include "core/iptr.h"
#include "ui/controls/ubarscale.h"

class PDeviceNode;

/** A bar scale showing a level value (a float value, or the float source of
 * a proxy; others show 0) and its peak at the bar law's length. */
class UVuBarScale : public UBarScale
{
public:
	DECLARE_CMCLASS (UVuBarScale, UBarScale)

	UVuBarScale () = default;
	using UBarScale::UBarScale;
	UVuBarScale (const UVuBarScale& other) = default;

	float getNormalizedValue () const override;
	float getNormalizedMarker () const override;
	/** The bar length (0..1) of a level value. */
	static float displayValueOf (UValue* value);
};

/** The meter view of a track header; draws nothing itself. */
class PVuView : public UView
{
public:
	DECLARE_CMCLASS (PVuView, UView)

	enum Styles : uint32
	{
		kSimple = 0x1,
		kUseBackColor = 0x2,
	};

	PVuView () = default;
	/** The node (may be null: no bars) is held; the bars are built. */
	PVuView (const URect& frame, uint32 style, PDeviceNode* node);
	/** The frame and style; no node, no bars. */
	PVuView (const PVuView& other);
	~PVuView () override;

	/** The style bits of a skin element's options text: the words
	 * "simple" and "usebackcolor". */
	static uint32 styleOf (const char8* options);

	uint32 getStyle () const { return style; }
	PDeviceNode* getNode () const { return node.get (); }
	/** Meters of another node (held; null: no bars), built again. */
	void setNode (PDeviceNode* newNode);
	/** The bars again from the node's values (none without a node or a
	 * "vuCount" of 0). */
	void buildMeters ();

	void updateFrom (CmObject* sender, int32 message) override;
	void clientSizeChanged (const URect& oldClient) override;

private:
	uint32 style = 0;
	IPtr<PDeviceNode> node;
	UValue* vuCountValue = nullptr; ///< borrowed from the node, watched
	bool listening = false;         ///< a dependent of the meter bitmap provider

	void bindVuCount ();
};
