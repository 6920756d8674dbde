// UDragPad: a control area that can be dragged onto another drag pad. A pad
// names the kinds it offers when dragged (its sources) and the kinds it
// takes (its targets); it takes a dragged pad only when it takes every kind
// the dragged pad offers. While a drag it would take is over it (or while it
// is itself dragged) its value is at the maximum and it lights up in its
// colour, filled or framed; otherwise it draws nothing.
//
// A drop of pad A on pad B drives both values through the user's path
// (their targets hear it) in a fixed nesting: A to its maximum, B to its
// maximum, B to its minimum, A to its minimum; an observer of both tells
// from that order which pad was dropped on which. The pads carry no data of
// their own.
//
// Skins make it with the element "dragpad" ("style" words "ignore-touching",
// "framed", "filled", "allow-copy"; "source" and "target" texts of kinds
// separated by "|"; "color"; "margins").
//
// Main thread only: driven by the view system's mouse and drag calls.
#pragma once

#include "ui/controls/ucontrol.h"
#include "ui/graphics/ucolor.h"

#include <string>
#include <vector>

class UDragPack;

class UDragPad : public UControl
{
public:
	DECLARE_CMCLASS (UDragPad, UControl)

	enum Style : uint32
	{
		kIgnoreTouching = 0x1, ///< pads within 20 pixels of each other refuse each other's drags
		kFramed = 0x2,
		kFilled = 0x4,
		kAllowCopy = 0x8,
	};
	/** How close "ignore-touching" pads may come: each is grown by this. */
	static constexpr int32 kTouchDistance = 10;

	UDragPad () = default;
	/** The texts split at "|" (pieces trimmed, empty ones dropped); the
	 * colour a 0xAARRGGBB word; margins left, top, right, bottom. */
	UDragPad (const URect& size, UValue* value, const char8* sources, const char8* targets, uint32 style, uint32 argb,
	          const URect& margins);
	UDragPad (const UDragPad& other);

	/** Whether the pad takes the drag: its first object is a pad whose
	 * every source is one of this pad's targets (exact texts), and unless
	 * either pad has "ignore-touching" far enough apart. */
	bool acceptsDrag (UDragPack* pack) const;

	/** While lit: the area inside the margins, filled or framed twice. */
	void draw (const URect& area) override;
	/** A pad with sources drags itself when the click becomes a drag. */
	bool onMouseDown (const UPoint& where) override;
	bool onDragEnter (const UPoint& where, UDragPack* pack) override;
	bool onDragLeave (const UPoint& where, UDragPack* pack) override;
	bool onDragOver (const UPoint& where, UDragPack* pack) override;
	/** Records itself as the pack's drop target; 2 (a copy) when it allows
	 * copies and the pack reports one for the modifiers, else 1. */
	bool onDrop (const UPoint& where, UDragPack* pack) override;

	/** The drag itself once the click became a drag: lit while it runs,
	 * then, after a drop on another pad, the four notifications. */
	void dragSelf ();

	const std::vector<std::string>& getSources () const { return sources; }
	const std::vector<std::string>& getTargets () const { return targets; }
	const UColor& getColor () const { return color; }
	void setColor (const UColor& newColor) { color = newColor; }
	const URect& getMargins () const { return margins; }
	/** The lit area: the client rectangle less the margins. */
	URect getLitArea () const;
	bool isLit () const;

	/** Pieces of a "|" list, trimmed, empty ones dropped. */
	static std::vector<std::string> splitKinds (const char8* text);

private:
	std::vector<std::string> sources;
	std::vector<std::string> targets;
	UColor color;
	URect margins;

	void setToMax ();
	void setToMin ();
};
