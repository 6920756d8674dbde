// The commands that change the structure of the event tree: an event into a
// list node and out of it, tracks into a track list, out of it and to
// another place, the track-list attribute of an event and the content node
// of an event.
//
// Every change of a node goes through a write accessor of that node (the
// model lock held exclusively while it lives; its release posts the node's
// change). Events are activated and deactivated only in the project that is
// open (MRoot::isCurrentProject), outside the accessor's life. Main thread.
#pragma once

#include "model/commands/mcommand.h"

class FAttributes;
class MDataNode;
class MEvent;
class MListNode;
class MTrackEvent;

class MAccessor;

/** Helpers shared by the commands. */
namespace MCommandSupport
{
/** The node belongs to the project that is open in the application. */
bool isCurrentProject (MDataNode* node);
/** The root of the node as the project root, or null. */
MRoot* rootOf (MDataNode* node);
/** The event is a child of the node (a member of a virtual group). */
bool holds (MDataNode* node, MEvent* event);
/** Puts the event in through the node's accessor, the node taking a
 * reference of its own (list nodes take the one handed to them, member lists
 * of groups add one); the caller keeps its reference either way. */
bool putIn (MAccessor& accessor, MDataNode* node, MEvent* event);
/** Takes the event out, the node's reference going with it; follower (when
 * given) gets the child that followed it, for putBack. */
bool takeOut (MAccessor& accessor, MDataNode* node, MEvent* event, IPtr<MEvent>* follower = nullptr);
/** As putIn, before its former follower where the order allows it: undo
 * gives an event back its place among children of the same start. */
bool putBack (MAccessor& accessor, MDataNode* node, MEvent* event, MEvent* follower);
/** Lists a virtual group event in the root (the list takes a reference of its own). */
void listGroup (MRoot& root, MEvent* group);
/** Takes it out of the root's list (the list's reference released). */
bool unlistGroup (MRoot& root, MEvent* group);
/** Every member's list hears that the member changed. */
void refreshGroupMembers (MEvent* group);
} // namespace MCommandSupport

/** Puts an event into a list node (placed by its start) or into the member
 * list of a virtual group. Flags: 1 the event
 * was handed over by its creator, 2 quiet (no activation), 4 make its name
 * unique in the root before the first insertion. */
class MInsertCommand : public MCommand
{
	DECLARE_CMCLASS (MInsertCommand, MCommand)
public:
	static constexpr uint16 kUniqueName = 0x4;
	MInsertCommand () = default;
	/** Takes over the caller's reference on the event. */
	MInsertCommand (MEvent* event, MDataNode* node);
	MInsertCommand (const MInsertCommand& other) = default;

	bool doIt () override;
	/** Takes the event out again; false without an accessor. */
	bool undoIt () override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

	MEvent* getEvent () const { return event.get (); }
	MDataNode* getNode () const { return node.get (); }

private:
	IPtr<MEvent> event;
	IPtr<MDataNode> node;
};

/** Takes an event out of the list node that holds it. An event that is not
 * in the node makes the command void, and nothing is deactivated. */
class MRemoveCommand : public MCommand
{
	DECLARE_CMCLASS (MRemoveCommand, MCommand)
public:
	MRemoveCommand () = default;
	MRemoveCommand (MEvent* event, MDataNode* node);
	MRemoveCommand (const MRemoveCommand& other) = default;

	bool doIt () override;
	bool undoIt () override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

	MEvent* getEvent () const { return event.get (); }
	MDataNode* getNode () const { return node.get (); }

private:
	IPtr<MEvent> event;
	IPtr<MDataNode> node;
	IPtr<MEvent> follower; ///< the child after the event before it went
};

/** Puts a track into a track list before the track at the index (appended
 * when there is none there). Undo keeps the track's channel routing and
 * redo gives it back. Flag 2: make the track's name unique first. Fails
 * without a track-list accessor. */
class MInsertTrackCommand : public MCommand
{
	DECLARE_CMCLASS (MInsertTrackCommand, MCommand)
public:
	static constexpr uint16 kUniqueName = 0x2;
	MInsertTrackCommand () = default;
	/** Takes over the caller's reference on the track. */
	MInsertTrackCommand (MEvent* track, MListNode* list, int32 index);
	MInsertTrackCommand (const MInsertTrackCommand& other);
	~MInsertTrackCommand () override;

	bool doIt () override;
	bool undoIt () override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

	MEvent* getTrack () const { return track.get (); }

private:
	IPtr<MEvent> track;
	IPtr<MListNode> list;
	int32 index = -1;
	FAttributes* routing = nullptr;
};

/** Takes a track out of its track list, remembering its place and (on the
 * first do) its channel routing. Fails without a track-list accessor. */
class MRemoveTrackCommand : public MCommand
{
	DECLARE_CMCLASS (MRemoveTrackCommand, MCommand)
public:
	MRemoveTrackCommand () = default;
	MRemoveTrackCommand (MEvent* track, MListNode* list);
	MRemoveTrackCommand (const MRemoveTrackCommand& other);
	~MRemoveTrackCommand () override;

	bool doIt () override;
	bool undoIt () override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

	MEvent* getTrack () const { return track.get (); }
	int32 getIndex () const { return index; }

private:
	IPtr<MEvent> track;
	IPtr<MListNode> list;
	int32 index = -1;
	FAttributes* routing = nullptr;
};

/** Moves a track to the index of a track list (the same or another); each
 * call moves it back to where the previous call took it from. */
class MMoveTrackCommand : public MCommand
{
	DECLARE_CMCLASS (MMoveTrackCommand, MCommand)
public:
	MMoveTrackCommand () = default;
	MMoveTrackCommand (MEvent* track, MListNode* list, int32 index);
	MMoveTrackCommand (const MMoveTrackCommand& other) = default;

	bool doIt () override;
	bool undoIt () override { return doIt (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

private:
	IPtr<MEvent> track;
	IPtr<MListNode> target;
	int32 index = -1;
};

/** Sets (value >= 0) or removes (negative) the event's "TLID" attribute;
 * each call swaps the value back. */
class MSetTrackListCommand : public MCommand
{
	DECLARE_CMCLASS (MSetTrackListCommand, MCommand)
public:
	/** 'TLID', first character lowest. */
	static constexpr uint32 kTrackListKey = 0x44494C54;

	MSetTrackListCommand () = default;
	MSetTrackListCommand (MEvent* event, int32 value);
	MSetTrackListCommand (const MSetTrackListCommand& other) = default;

	bool doIt () override;
	bool undoIt () override { return doIt (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

private:
	IPtr<MEvent> event;
	IPtr<MDataNode> parent;
	int32 value = -1;
};

/** Gives an event another content node; each call swaps the two nodes. The
 * command holds the node that is not in the event. */
class MSetNodeCommand : public MCommand
{
	DECLARE_CMCLASS (MSetNodeCommand, MCommand)
public:
	MSetNodeCommand () = default;
	MSetNodeCommand (MEvent* event, MDataNode* container, MDataNode* node);
	MSetNodeCommand (const MSetNodeCommand& other) = default;

	bool doIt () override;
	bool undoIt () override { return doIt (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

	MDataNode* getHeldNode () const { return node.get (); }

private:
	IPtr<MEvent> event;
	IPtr<MDataNode> container;
	IPtr<MDataNode> node;
};
