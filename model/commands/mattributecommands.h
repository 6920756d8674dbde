// The commands that change one property of an event or a node without
// moving it (priority, vertical value, mute, edit lock, colour, name, time
// domain), and the commands that make and dissolve virtual groups. Except
// where said, undo is the same operation as do: each call applies the value
// the command holds and keeps the one it replaced.
#pragma once

#include "core/fstring.h"
#include "model/commands/mcommand.h"
#include "model/data/mrootlink.h"
#include "transport/time/ttimedomain.h"

#include <vector>

class MDataNode;
class MEvent;
class MListNode;
class MRoot;
class UColor;

/** The 3-bit edit lock of an event: bit 0 from 0x8, 1 from 0x40, 2 from 0x4000. */
int32 getEventLockBits (MEvent* event);

class MPriorityCommand : public MCommand
{
	DECLARE_CMCLASS (MPriorityCommand, MCommand)
public:
	MPriorityCommand () = default;
	MPriorityCommand (MEvent* event, MDataNode* node, int32 priority);
	MPriorityCommand (const MPriorityCommand& other) = default;
	bool doIt () override;
	bool undoIt () override { return doIt (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override;
	bool mergeWithCommand (MCommand* newer) override;

private:
	IPtr<MEvent> event;
	IPtr<MDataNode> node;
	int32 priority = 0;
};

class MVerticalCommand : public MCommand
{
	DECLARE_CMCLASS (MVerticalCommand, MCommand)
public:
	MVerticalCommand () = default;
	MVerticalCommand (MEvent* event, MDataNode* node, int32 vertical);
	MVerticalCommand (const MVerticalCommand& other) = default;
	bool doIt () override;
	bool undoIt () override { return doIt (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override;
	bool mergeWithCommand (MCommand* newer) override;

private:
	IPtr<MEvent> event;
	IPtr<MDataNode> node;
	int32 vertical = 0;
};

/** Sets the mute state (a track mutes its record too) and keeps the state
 * the event had, so undo gives that state back. Fails without an accessor. */
class MMuteCommand : public MCommand
{
	DECLARE_CMCLASS (MMuteCommand, MCommand)
public:
	MMuteCommand () = default;
	MMuteCommand (MEvent* event, MDataNode* node, int32 mute);
	MMuteCommand (const MMuteCommand& other) = default;
	bool doIt () override;
	bool undoIt () override { return doIt (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

private:
	IPtr<MEvent> event;
	IPtr<MDataNode> node;
	int32 mute = 0;
};

/** Sets the 3-bit edit lock, which it keeps in its command flags word;
 * void when the event's lock is that already. Fails without an accessor. */
class MEditLockCommand : public MCommand
{
	DECLARE_CMCLASS (MEditLockCommand, MCommand)
public:
	MEditLockCommand () = default;
	MEditLockCommand (MEvent* event, MDataNode* node, int32 lock);
	MEditLockCommand (const MEditLockCommand& other) = default;
	bool doIt () override;
	bool undoIt () override { return doIt (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

private:
	IPtr<MEvent> event;
	IPtr<MDataNode> node;
};

/** Sets a palette index ("Farb"), a custom colour ("Colr", 0xAARRGGBB) or
 * neither; flags 2 clear, 4 index (2 tested first), else the custom colour.
 * Each call restores exactly what was there before. */
class MColorCommand : public MCommand
{
	DECLARE_CMCLASS (MColorCommand, MCommand)
public:
	static constexpr uint16 kClear = 0x2;
	static constexpr uint16 kIndex = 0x4;
	static constexpr uint16 kDirect = 0x8; ///< executed at once outside the history (project interface)
	static constexpr uint32 kIndexKey = 0x62726146;  // "Farb"
	static constexpr uint32 kColorKey = 0x726C6F43;  // "Colr"

	MColorCommand () = default;
	/** An index; a negative index clears. */
	MColorCommand (MEvent* event, int32 index, MDataNode* node);
	MColorCommand (MEvent* event, const UColor& color, MDataNode* node);
	MColorCommand (const MColorCommand& other) = default;
	bool doIt () override;
	bool undoIt () override { return doIt (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override;
	bool mergeWithCommand (MCommand* newer) override;

private:
	IPtr<MEvent> event;
	IPtr<MDataNode> node;
	int32 index = -1;
	int32 color = 0;
};

/** Renames an event (its content node's name, shared by every user of it). */
class MRenameCommand : public MCommand
{
	DECLARE_CMCLASS (MRenameCommand, MCommand)
public:
	MRenameCommand () = default;
	MRenameCommand (MEvent* event, const char16* name, MDataNode* container);
	MRenameCommand (const MRenameCommand& other) = default;
	bool doIt () override;
	bool undoIt () override { return doIt (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

private:
	IPtr<MEvent> event;
	IPtr<MDataNode> container;
	FString name;
};

/** Gives a node a time domain, announces it on every owner event (a posted
 * change, on undo and redo as on do) and tells the connected track records
 * of its owners ("Domain Changed"). */
class MNodeDomainCommand : public MCommand
{
	DECLARE_CMCLASS (MNodeDomainCommand, MCommand)
public:
	MNodeDomainCommand () = default;
	MNodeDomainCommand (MDataNode* node, const TTimeDomain& domain);
	MNodeDomainCommand (const MNodeDomainCommand& other) = default;
	bool doIt () override;
	bool undoIt () override { return doIt (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

private:
	IPtr<MDataNode> node;
	TTimeDomain domain;
};

/** Gives an event a time domain; nothing is told. */
class MEventDomainCommand : public MCommand
{
	DECLARE_CMCLASS (MEventDomainCommand, MCommand)
public:
	MEventDomainCommand () = default;
	MEventDomainCommand (MEvent* event, const TTimeDomain& domain);
	MEventDomainCommand (const MEventDomainCommand& other) = default;
	bool doIt () override;
	bool undoIt () override { return doIt (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

private:
	IPtr<MEvent> event;
	TTimeDomain domain;
};

/** Makes a virtual group of the listed events in the root (void without
 * members); undo takes it out again. */
class MVGroupCreateCommand : public MCommand
{
	DECLARE_CMCLASS (MVGroupCreateCommand, MCommand)
public:
	MVGroupCreateCommand () = default;
	explicit MVGroupCreateCommand (MRoot* root);
	MVGroupCreateCommand (const MVGroupCreateCommand& other) = default;
	bool doIt () override;
	bool undoIt () override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;
	/** Appends a member unless listed. */
	void addEvent (MEvent* event);
	MEvent* getGroup () const { return group.get (); }

private:
	std::vector<IPtr<MEvent>> members;
	MRootPointer root; ///< not counted (the root's history holds the command); cleared when the root goes
	IPtr<MEvent> group;
};

/** Dissolves the virtual group that holds the event (found when made);
 * fails when there is none. Undo makes it again. */
class MVGroupRemoveCommand : public MCommand
{
	DECLARE_CMCLASS (MVGroupRemoveCommand, MCommand)
public:
	MVGroupRemoveCommand () = default;
	MVGroupRemoveCommand (MRoot* root, MEvent* event);
	MVGroupRemoveCommand (const MVGroupRemoveCommand& other) = default;
	bool doIt () override;
	bool undoIt () override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;
	MEvent* getGroup () const { return group.get (); }

private:
	MRootPointer root; ///< not counted; cleared when the root goes
	IPtr<MEvent> group;
};
