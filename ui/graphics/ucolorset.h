// UColorSet: a named, ordered list of named colours with a second list of
// default colours the user can return to. Colour popups, colour grids and the
// colour dialogs show them; the event-colour controller keeps its sets in the
// defaults store in the attribute form, projects keep theirs in the binary
// form. Colours are kept as packed 0xAARRGGBB words, so a colour read out of
// a set has 8-bit precision (alpha 0xFF00 when opaque).
//
// Every change sets a pending bit and notifies (message 1) unless changes are
// deferred; deferChanges (false) then reports everything pending in one
// notification. A skin's scheme can override single colours: addColor looks
// up "ColorSet.<set>.<index>.<colour>" (names in their source language).
//
// Main thread only: getColor and getColorName hand out one shared result.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"

#include <vector>

class UColor;

class UColorSet : public CmObject
{
public:
	DECLARE_CMCLASS (UColorSet, CmObject)

	enum Flags : uint16
	{
		kFixedSize = 0x01,      ///< not meant to gain or lose entries (stored)
		kColorChanged = 0x02,   ///< a colour or colour name changed (pending)
		kEntriesChanged = 0x04, ///< entries added or removed (pending)
		kNameChanged = 0x08,    ///< the set's name changed (pending)
		kDeferred = 0x10,       ///< notification deferred
		kPendingMask = kColorChanged | kEntriesChanged | kNameChanged
	};

	/** An empty set of that name (null: an empty name), flags 0. */
	explicit UColorSet (const char16* name = nullptr);
	UColorSet (const UColorSet& other);
	~UColorSet () override;

	//--- Reading
	int32 count () const { return int32 (colors.size ()); }
	const String& getName () const { return name; }
	/** The colour at the index; white outside 0..count-1. One shared result,
	 * overwritten by the next call: copy it. */
	const UColor& getColor (int32 index) const;
	/** The name at the index; "Index out of range!" outside. */
	const String& getColorName (int32 index) const;
	/** Case-sensitive; the last matching entry, index -1 when none. */
	bool findName (const ConstString& colorName, int32& index) const;
	/** getColor of the found index (white when none). */
	const UColor& getColorByName (const ConstString& colorName) const;
	/** The first index whose colour equals the given one in all four 16-bit
	 * channels; -1 when none does. */
	int32 indexOfColor (const UColor& color) const;
	/** The packed word at the index (0 outside). */
	uint32 getWord (int32 index) const { return index >= 0 && index < count () ? colors[size_t (index)] : 0; }
	int32 countDefaults () const { return int32 (defaultColors.size ()); }
	uint16 getFlags () const { return flags; }
	bool isFixedSize () const { return (flags & kFixedSize) != 0; }
	void setFixedSize (bool fixed) { flags = fixed ? uint16 (flags | kFixedSize) : uint16 (flags & ~kFixedSize); }

	//--- Changing
	/** Inserts at the index (appends outside 0..count-1); a colour the
	 * current scheme holds under the set's key for the entry replaces it. */
	void addColor (const ConstString& colorName, const UColor& color, int32 index = -1);
	/** Nothing at all for an index out of range. */
	void setColor (int32 index, const UColor& color);
	void setColorByName (const ConstString& colorName, const UColor& color);
	/** Replaces the name in range; notifies in any case. */
	void setColorName (int32 index, const ConstString& colorName);
	void setName (const ConstString& newName);
	/** Removes the entry (index >= 0 in range); notifies in any case. */
	void removeColor (int32 index);
	/** Empties the set with one notification. */
	void removeAll ();
	/** Luminance or saturation of every colour moved by amount (0..255
	 * scale, clamped); each colour notifies unless deferred. */
	void darkenAll (int32 amount);
	void lightenAll (int32 amount);
	void desaturateAll (int32 amount);
	void saturateAll (int32 amount);
	/** The current colours and names become the defaults. */
	void storeAsDefault ();
	/** Back to the defaults with one notification (through addColor, so
	 * scheme overrides apply again, when the counts differ). */
	void restoreDefault ();

	//--- Notification
	void deferChanges (bool defer);
	void flushChanges ();

	//--- CmObject
	/** Name, count, (name, word) per colour, count, (name, word) per default,
	 * the fixed-size flag (16-bit). A word without alpha reads as opaque.
	 * load answers false when the stream ends early (what was read stays). */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	/** "SetName", the lists "Set" and "DefSet" of sub-sets with "Name" and
	 * "Color", "FixedSize" = 1 when fixed. Sub-sets without both are skipped. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

private:
	std::vector<uint32> colors;
	std::vector<uint32> defaultColors;
	std::vector<String> names;
	std::vector<String> defaultNames;
	String name;
	uint16 flags = 0;

	void changed (uint16 pendingBit);
	void notifyPending ();
	void clearDefaults ();
	void appendDefault (const ConstString& colorName, uint32 word);
	template <class Change> void changeAll (Change change);
};
