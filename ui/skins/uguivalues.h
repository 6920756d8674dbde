// UGuiValues: the process-wide store of the values skins declare with
// "valuedefine" elements. An entry (GuiValueEntry) is a name (skin
// variables substituted), an owner (the controller of a "local" value, not
// counted; none for a global one) and the value (one reference). A local
// value belongs to its controller: one entry per (name, controller), and
// the store watches it (a value that announces its destruction leaves).
// A global value is one entry per name, shared by every template: the
// skin's value look-up finds it after the controller's own values. Made on
// first use, released by the skin builder's release. Main thread.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"

#include <vector>

class FValueDefineNode;
class IController;
class UValue;
class UIWizard;

class GuiValueEntry : public CmObject
{
public:
	GuiValueEntry (const char8* name, const IController* owner, UValue* value);
	~GuiValueEntry () override;
	GuiValueEntry (const GuiValueEntry&) = delete;

	String valueName;
	const IController* owner;
	UValue* value; ///< one reference
};

class UGuiValues : public CmObject
{
public:
	static UGuiValues& instance ();
	/** Empties the store (the skin builder's release, tests). */
	static void releaseAll ();

	/** Adds the node's value unless an entry of its substituted name and the
	 * owner it would have exists (a global value is made once): "bool" a
	 * plain value, "int" an integer value and "scroll" a scroll value (both
	 * with the node's minimum and maximum), set to the node's setting and
	 * given its default; another type adds nothing. "local" values belong
	 * to the controller. Answers the entry's value (borrowed) or null. */
	UValue* addDefinition (const FValueDefineNode& node, IController* controller, UIWizard& wizard);
	/** The entry of exactly this name and owner. */
	GuiValueEntry* find (const char8* name, const IController* owner) const;
	/** Its value (borrowed), or null. */
	UValue* findValue (const char8* name, const IController* owner) const;
	/** The global value of the name (borrowed), or null. */
	UValue* findGlobalValue (const char8* name) const { return findValue (name, nullptr); }
	/** Drops every entry owned by the controller (its owner goes away). */
	void forgetOwner (const IController* owner);
	/** forgetOwner on the store when it exists (controllers' destructors:
	 * a later controller at the same address must not find them). */
	static void ownerGone (const IController* owner);
	int32 count () const { return (int32)entries.size (); }

	/** A watched value being destroyed (message 2) leaves the store. */
	void updateFrom (CmObject* sender, int32 message) override;

	UGuiValues ();
	~UGuiValues () override;
	UGuiValues (const UGuiValues&) = delete;
	UGuiValues& operator= (const UGuiValues&) = delete;

private:
	std::vector<GuiValueEntry*> entries; ///< owned

	void removeAt (size_t index);
};
