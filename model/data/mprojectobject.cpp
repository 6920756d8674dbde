// The interface faces of events (IProjectObject2) and of accessors
// (IProjectIterator): small objects made on request that forward to the
// model object they stand for. A face answers the identity query with its
// event, so code handing a face back to the model meets the event itself.
#include "model/data/iprojectobject.h"

#include "core/fvariant.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mmovecommands.h"
#include "model/commands/pprojectedit.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "model/data/mobjectbehind.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "values/ucolor.h"

#include <vector>

// Turns an attribute name into the integer key that setAttribute, getAttribute, hasAttribute and
// removeAttribute share; a change here makes values set under the old keys unreachable by name. A
// null or empty name gives 0. Distinct names can meet in one key, as nothing checks for a
// collision.
uint32 projectAttributeKey (const char8* name)
{
	if (!name || !*name)
		return 0;
	size_t length = 0;
	while (name[length])
		length++;
	if (length == 4)
	{
		// Four characters are packed with the first in the lowest byte, then biased: "abcd" gives
		// 0x64636261 + 0x5A5A5A5A = 0xBEBDBCBB. The bytes are added as signed values, so one from
		// 0x80 up borrows from the bytes above it; joining them with OR would give other keys.
		uint32 packed = 0;
		for (int i = 0; i < 4; i++)
			packed += (uint32)(int32)(signed char)name[i] << (8 * i);
		return packed + 0x5A5A5A5Au;
	}
	// Other lengths use a rolling sum that wraps at 32 bits. For "ab": 97 + 5000 = 5097, then 98 +
	// 4 * 5097 + 5000 = 25486. The signed char cast keeps the key the same on platforms where
	// plain char is unsigned.
	uint32 h = (uint32)(int32)(signed char)name[0] + 5000u;
	for (size_t i = 1; i < length; i++)
		h = (uint32)(int32)(signed char)name[i] + 4u * h + 5000u;
	return h;
}

namespace
{

class ProjectObjectFace;

/** The face of an accessor: holds the accessor (and so its lock) and the
 * faces it handed out. */
class AccessorIterator : public CmObject, public IProjectIterator
{
public:
	// Takes over the caller's reference to the accessor; the caller must not release it
	// afterwards.
	explicit AccessorIterator (MAccessor* accessor) : accessor (IPtr<MAccessor>::adopt (accessor)) {}
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IProjectIterator::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IProjectIterator*> (this);
			return kResultOk;
		}
		return CmObject::queryInterface (_iid, obj);
	}
	// References taken through the interface pointer and through the object land in the one count
	// of CmObject.
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	// The face returned is borrowed from this iterator: a caller that needs it for longer takes a
	// reference of its own. Null when the accessor gives no event.
	FUnknown* nextObject () override { return faceOf (accessor->next ()); }
	bool isDone () override { return accessor->isDone (); }
	void first () override { accessor->first (); }
	void last () override { accessor->last (); }
	int32 count () override { return accessor->count (); }
	FUnknown* objectAt (int32 index) override { return faceOf (accessor->at (index)); }

private:
	FUnknown* faceOf (MEvent* event);

	IPtr<MAccessor> accessor;
	// Grows by one with every event handed out, repeated ones included, and is emptied only with
	// the iterator, so that earlier results stay valid while the iteration goes on.
	std::vector<IPtr<FUnknown>> faces;
};

// Stands for one event and keeps it alive. Several faces of the same event may exist at once, so
// two face pointers that differ don't prove two events; the identity query does.
class ProjectObjectFace : public CmObject, public IProjectObject2
{
public:
	explicit ProjectObjectFace (MEvent* event) : event (IPtr<MEvent>::share (event)) {}

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		// These must be answered here: passed on to the event, they would come back as yet another
		// new face.
		if (IProjectObject::iid.equals (_iid) || IProjectObject2::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IProjectObject2*> (this);
			return kResultOk;
		}
		// Everything else, the identity of the object included, is the event's.
		return event->queryInterface (_iid, obj);
	}
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	bool isKind (const char8* kind) override { return event->isKind (kind); }
	uint32 getChangeSummary () override
	{
		MDataNode* node = event->getChildNode ();
		if (!node)
			return 0;
		const uint32 bits = node->getFlags ();
		// Pairs of node flag and summary bit. Flags 0x6, for example, hold 0x4 and 0x2 and give
		// 0x01 | 0x08 = 0x09; flags outside the table are dropped.
		static constexpr uint32 kMap[][2] = {{0x4, 0x01}, {0x8, 0x02}, {0x10, 0x04}, {0x2, 0x08}, {0x1, 0x10}};
		uint32 summary = 0;
		for (const auto& m : kMap)
			if (bits & m[0])
				summary |= m[1];
		return summary;
	}
	IProjectObject2* createCopy (int32 kind) override
	{
		// The new face takes its own reference to the copy before this local one goes, so the copy
		// lives on through the face alone. The caller gets the face's first reference, unlike with
		// getParent.
		IPtr<MEvent> copy = IPtr<MEvent>::adopt (event->createCopy (kind));
		return copy ? new ProjectObjectFace (copy.get ()) : nullptr;
	}

	// Returns 0 when done, 1 for a volatile event and 3 for a type it can't keep.
	tresult setAttribute (const char8* name, const FVariant& value, bool persistent) override
	{
		if (event->isVolatile ())
			return 1;
		const uint32 key = projectAttributeKey (name);
		const int32 mode = persistent ? 0 : 3; // not persistent: neither stored nor copied
		// The owner bit is masked out, so that an owned string or object takes the same case as a
		// borrowed one.
		switch (value.type & ~FVariant::kOwner)
		{
			case FVariant::kInteger:
				// Here and in the cases below the old entry goes first, so nothing of its former
				// kind or mode carries over.
				event->removeAttribute (key);
				event->setInt (key, value.intValue, mode);
				return 0;
			case FVariant::kFloat:
				event->removeAttribute (key);
				event->setFloat (key, value.floatValue, mode);
				return 0;
			case FVariant::kString8:
				event->removeAttribute (key);
				event->setString (key, value.string8, 0, mode);
				return 0;
			case FVariant::kString16:
				event->removeAttribute (key);
				event->setString (key, value.string16, 0, mode);
				return 0;
			case FVariant::kObject:
			{
				// With a null object only this removal happens, and the call still returns 0.
				event->removeAttribute (key);
				if (CmObject* object = FCastUnknown<CmObject> (value.object))
				{
					// FCastUnknown returns a borrowed pointer, so a reference is taken before the
					// object goes to the attribute. An interface with no CmObject behind it is
					// kept as an interface instead.
					object->addRef ();
					event->setAttributeObject (key, object, 1, mode);
				}
				else if (value.object)
					event->entryFor (key, mode)->setInterface (value.object, FAttributeValue::kShared);
				return 0;
			}
			// Reached before any removal: the key's old value stays.
			default:
				return 3;
		}
	}
	tresult getAttribute (const char8* name, FVariant& value) override
	{
		// A missing attribute returns 1 and leaves the caller's value as it was; past this check
		// the value is cleared, even when the kind then turns out to be unsupported.
		FIntIDAttribute* entry = event->findAttribute (projectAttributeKey (name));
		if (!entry)
			return 1;
		value.clear ();
		switch (entry->getKind ())
		{
			case FAttributeValue::kInteger:
				value.type = FVariant::kInteger;
				value.intValue = entry->getInt ();
				return 0;
			case FAttributeValue::kFloat:
				value.type = FVariant::kFloat;
				value.floatValue = entry->getFloat ();
				return 0;
			case FAttributeValue::kObject:
			case FAttributeValue::kInterface:
			{
				// Both kinds are reported as kObject, so the caller can't tell from the type which
				// one was stored.
				FUnknown* object = entry->getKind () == FAttributeValue::kObject
				                       ? static_cast<FUnknown*> (static_cast<FObject*> (entry->getObjectValue ()))
				                       : entry->getInterfaceValue ();
				if (!object)
					return 1;
				value.type = FVariant::kObject; // borrowed: it stays the attribute's
				value.object = object;
				return 0;
			}
			case FAttributeValue::kText:
				value.type = FVariant::kString16; // borrowed: it stays the attribute's
				value.string16 = entry->getText16 ();
				return 0;
			default:
				return 3;
		}
	}
	// A result code, not a truth value: 0 means present, 1 absent.
	tresult hasAttribute (const char8* name) override { return event->hasAttribute (projectAttributeKey (name)) ? 0 : 1; }
	tresult removeAttribute (const char8* name) override
	{
		if (event->isVolatile ())
			return 1;
		return event->removeAttribute (projectAttributeKey (name)) ? 0 : 1;
	}
	const char16* getName () override { return event->getNodeName (); }

	tresult rename (FUnknown* context, const char16* name, FUnknown* edit) override
	{
		// The direct change ignores the context, so none is asked for there; the command needs the
		// edit context's data node. setMuted, setPriority and setVertical work the same way.
		return change (context, edit, false, [&] (MEditContext& c) { return new MRenameCommand (event.get (), name, c.getDataNode ()); },
		               [&] (MContext*) { event->setNodeName (name); });
	}
	bool isSelected () override { return event->isSelected (); }
	tresult setSelected (FUnknown* context, bool state) override;
	bool isMuted () override { return event->isMuted (); }
	tresult setMuted (FUnknown* context, bool state, FUnknown* edit) override
	{
		return change (context, edit, false, [&] (MEditContext& c) { return new MMuteCommand (event.get (), c.getDataNode (), state ? 1 : 0); },
		               [&] (MContext*) { event->setMuted (state); });
	}
	int32 getPriority () override { return event->getPriority (); }
	tresult setPriority (FUnknown* context, int32 priority, FUnknown* edit) override
	{
		return change (context, edit, false, [&] (MEditContext& c) { return new MPriorityCommand (event.get (), c.getDataNode (), priority); },
		               [&] (MContext*) { event->setPriority (priority); });
	}
	int32 getVertical () override { return event->getVertical (); }
	tresult setVertical (FUnknown* context, int32 vertical, FUnknown* edit) override
	{
		return change (context, edit, false, [&] (MEditContext& c) { return new MVerticalCommand (event.get (), c.getDataNode (), vertical); },
		               [&] (MContext*) { event->setVertical (vertical); });
	}
	// This and the three measures below answer in the context's global time, or -1 when no
	// MContext is behind the argument.
	double getStart (FUnknown* context) override { return measure (context, [&] (MContext& c) { return c.getGlobalStart (event.get ()); }); }
	double getLength (FUnknown* context) override { return measure (context, [&] (MContext& c) { return c.getGlobalLength (event.get ()); }); }
	double getEnd (FUnknown* context) override { return measure (context, [&] (MContext& c) { return c.getGlobalEnd (event.get ()); }); }
	double getOffset (FUnknown* context) override { return measure (context, [&] (MContext& c) { return c.getGlobalOffset (event.get ()); }); }
	tresult setStart (FUnknown* context, double start, FUnknown* edit) override
	{
		return change (
		    context, edit, true,
		    [&] (MEditContext& c) {
			    // The event's present priority and vertical position are passed along, so that the
			    // command changes the start alone.
			    return new MMoveInsideCommand (event.get (), c.getDataNode (), event->getPriority (), event->getVertical (), c.toLocalTime (start));
		    },
		    [&] (MContext* c) { event->setStart (c->toLocalTime (start)); });
	}
	tresult setLength (FUnknown* context, double length, FUnknown* edit) override
	{
		return change (
		    context, edit, true,
		    [&] (MEditContext& c) { return new MLengthCommand (event.get (), FCast<MListNode> (c.getDataNode ()), c.toLocalLength (event.get (), length)); },
		    [&] (MContext* c) { event->setLength (c->toLocalLength (event.get (), length)); });
	}
	tresult setEnd (FUnknown* context, double end, FUnknown* edit) override
	{
		// The start stays and the length is derived from it: with a global start of 4 and an end
		// of 10, a length of 6 is converted to local units. Both paths use it, so they agree.
		auto local = [&] (MContext& c) { return c.toLocalLength (event.get (), end - c.getGlobalStart (event.get ())); };
		return change (
		    context, edit, true,
		    [&] (MEditContext& c) { return new MLengthCommand (event.get (), FCast<MListNode> (c.getDataNode ()), local (c)); },
		    [&] (MContext* c) { event->setLength (local (*c)); });
	}
	tresult setOffset (FUnknown* context, double offset, FUnknown* edit) override
	{
		return change (
		    context, edit, true,
		    [&] (MEditContext& c) { return new MOffsetCommand (event.get (), FCast<MListNode> (c.getDataNode ()), c.toLocalLengthBefore (event.get (), offset)); },
		    [&] (MContext* c) { event->setOffset (c->toLocalLengthBefore (event.get (), offset)); });
	}
	IProjectIterator* getChildren (FUnknown* context) override
	{
		// The iterator adopts the accessor, whose lock then lasts until the caller releases the
		// iterator.
		MAccessor* accessor = event->newChildAccessor (MAccessor::kRead);
		return accessor ? new AccessorIterator (accessor) : nullptr;
	}
	IProjectObject2* getParent () override
	{
		MDataNode* node = event->getParentNode ();
		MEvent* user = node ? node->getPrimaryUser () : nullptr;
		if (!user)
			return nullptr;
		// The face is kept and reused while the parent's primary user is the same. The pointer
		// returned is borrowed: it can end with this face, or when a later call finds another
		// user.
		if (!parent || parent->event.get () != user)
			parent = IPtr<ProjectObjectFace>::adopt (new ProjectObjectFace (user));
		return parent.get ();
	}
	tresult getColor (FUnknown* context, int32& color) override
	{
		// Without a color attribute the result is 1 and the caller's color stays untouched.
		FIntIDAttribute* entry = event->findAttribute (MColorCommand::kColorKey);
		if (!entry)
			return 1;
		color = (int32)entry->getInt ();
		return 0;
	}
	tresult setColor (FUnknown* context, int32 color, FUnknown* edit) override
	{
		if (event->isVolatile ())
			return 1;
		auto* editContext = FCastUnknown<MEditContext> (context);
		// Unlike the setters built on change, this one runs a command on the immediate path too,
		// and falls back to the event's parent node when there is no edit context.
		MDataNode* node = editContext ? editContext->getDataNode () : event->getParentNode ();
		IPtr<MColorCommand> command = IPtr<MColorCommand>::adopt (new MColorCommand (event.get (), UColor ((uint32)color), node));
		PProjectEdit* projectEdit = FCastUnknown<PProjectEdit> (edit);
		// detach hands the command's reference to the edit; on the path below it stays with the
		// local pointer, which lets go of the command after execute.
		if (projectEdit && projectEdit->getEditMode () != PProjectEdit::kImmediate)
			return projectEdit->submitCommand (command.detach ()) ? 0 : 4;
		command->setCommandFlags (MColorCommand::kDirect, true);
		return command->execute () ? 0 : 4;
	}
	bool getState (int32 which) override
	{
		const uint32 flags = event->getFlags ();
		switch (which)
		{
			case 0: return event->isLocked ();
			case 1: return (flags & MEvent::kPositionLocked) != 0;
			case 2: return (flags & MEvent::kLengthLocked) != 0;
			case 3:
			{
				MDataNode* node = event->getChildNode ();
				// Asks the root above the event's child node; an event without one, or a root of
				// another class, answers false.
				auto* root = node ? dynamic_cast<MRoot*> (node->getRoot ()) : nullptr;
				return root && (root->getRootFlags () & 0x4) != 0;
			}
			case 4: return event->isFullyEditable ();
			case 5: return event->canMove ();
			case 6: return event->isMutable ();
			case 7: return event->canSize ();
			case 8: return (flags & MEvent::kRecordEnabled) != 0;
			default: return false;
		}
	}

	IPtr<MEvent> event;

private:
	/** The common frame of the setters: a command for a counting edit not in
	 * immediate mode (an edit context needed), else the direct change. */
	template <class MakeCommand, class Direct>
	tresult change (FUnknown* contextObject, FUnknown* edit, bool needsContext, MakeCommand&& makeCommand, Direct&& direct)
	{
		// Result codes of the setters that end here: 0 done, 1 volatile event, 2 context missing,
		// 4 command not accepted by the edit.
		if (event->isVolatile ())
			return 1;
		PProjectEdit* projectEdit = FCastUnknown<PProjectEdit> (edit);
		if (projectEdit && projectEdit->getEditMode () != PProjectEdit::kImmediate)
		{
			// A command needs an MEditContext, since the makers take the data node from it; the
			// direct change below is content with any MContext.
			auto* context = FCastUnknown<MEditContext> (contextObject);
			if (!context)
				return 2;
			return projectEdit->submitCommand (makeCommand (*context)) ? 0 : 4;
		}
		auto* context = FCastUnknown<MContext> (contextObject);
		// Setters that pass needsContext dereference the context in their direct change, so null
		// must stop here. The others may be called with null.
		if (needsContext && !context)
			return 2;
		direct (context);
		return 0;
	}
	template <class F> double measure (FUnknown* contextObject, F&& f)
	{
		auto* context = FCastUnknown<MContext> (contextObject);
		return context ? f (*context) : -1.;
	}

	// Holds what getParent last returned, which the caller only borrows.
	IPtr<ProjectObjectFace> parent;
};

tresult ProjectObjectFace::setSelected (FUnknown* contextObject, bool state)
{
	// An unchanged state ends the call with no notification, and also stops the climb through
	// groups below. Selection is set directly, with no edit and no volatile check.
	if (event->isSelected () == state)
		return 0;
	event->setSelected (state);
	MDataNode* node = event->getParentNode ();
	// An event outside any node is reported to the edit context's node; with neither, the state is
	// set and nobody is told.
	if (!node)
		if (auto* context = FCastUnknown<MEditContext> (contextObject))
			node = context->getDataNode ();
	if (!node)
		return 0;
	// The node is marked and told of the child before notifyChanged, so that whoever that reaches
	// finds the change recorded.
	node->markChanged (0x2);
	node->childChanged (event.get (), false);
	node->notifyChanged ();
	if ((event->getFlags () & MEvent::kGrouped) && node->getRoot ())
		if (auto* root = dynamic_cast<MRoot*> (node->getRoot ()))
			if (MEvent* group = root->findVirtualGroupOf (event.get ()))
			{
				// The group follows its member, and its own group in turn if it has one. No
				// context is passed on, so a group without a parent node changes state without a
				// notification.
				IPtr<ProjectObjectFace> face = IPtr<ProjectObjectFace>::adopt (new ProjectObjectFace (group));
				face->setSelected (nullptr, state);
			}
	return 0;
}

FUnknown* AccessorIterator::faceOf (MEvent* event)
{
	if (!event)
		return nullptr;
	auto* face = new ProjectObjectFace (event);
	// The list adopts the first reference, which makes the returned pointer a borrowed one.
	faces.push_back (IPtr<FUnknown>::adopt (static_cast<IProjectObject2*> (face)));
	return static_cast<IProjectObject2*> (face);
}

} // namespace

// Each query for a project interface makes a new face, whose first reference is the caller's. The
// event keeps no pointer to it: the face holds the event, and a reference back would keep both
// alive for good.
tresult MEvent::queryInterface (const TUID _iid, void** obj)
{
	if (IProjectObject::iid.equals (_iid) || IProjectObject2::iid.equals (_iid))
	{
		*obj = static_cast<IProjectObject2*> (new ProjectObjectFace (this));
		return kResultOk;
	}
	return CmIDLink::queryInterface (_iid, obj);
}
