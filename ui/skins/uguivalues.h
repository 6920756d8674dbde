// UGuiValues: the process-wide store of the values skins declare with
// "valuedefine" elements. An entry is a name (skin variables substituted),
// an owner (the controller of a "local" value, not counted; none for a
// global one) and the value (one reference). Entries are found by exact name
// and the very same owner: a global value only by a look-up without a
// controller. Made on first use, released by the skin builder's release.
// Main thread.
#pragma once

#include "core/ftypes.h"

#include <string>
#include <vector>

class FValueDefineNode;
class IController;
class UValue;
class UIWizard;

class UGuiValues
{
public:
	static UGuiValues& instance ();
	/** Empties the store (the skin builder's release, tests). */
	static void releaseAll ();

	/** Adds the node's value unless an entry of its substituted name and the
	 * owner it would have exists (a global value is made once): "bool" a plain value, "int" an integer value and
	 * "scroll" a scroll value (both with the node's minimum and maximum),
	 * set to the node's setting and given its default; another type adds
	 * nothing. "local" values belong to the controller. Answers the entry's
	 * value (borrowed) or null. */
	UValue* addDefinition (const FValueDefineNode& node, IController* controller, UIWizard& wizard);
	/** The value of the entry of exactly this name and owner (borrowed). */
	UValue* findValue (const char8* name, const IController* owner) const;
	/** Drops every entry owned by the controller (its owner goes away). */
	void forgetOwner (const IController* owner);
	/** forgetOwner on the store when it exists (controllers' destructors:
	 * a later controller at the same address must not find them). */
	static void ownerGone (const IController* owner);
	int32 count () const { return (int32)entries.size (); }

	UGuiValues () = default;
	~UGuiValues ();
	UGuiValues (const UGuiValues&) = delete;
	UGuiValues& operator= (const UGuiValues&) = delete;

private:
	struct Entry
	{
		std::string name;
		const IController* owner;
		UValue* value;
	};
	std::vector<Entry> entries;
};
