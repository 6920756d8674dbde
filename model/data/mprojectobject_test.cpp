/*
 * Exercises the scripting face of project objects on real parts, notes and tracks, with the result
 * codes as part of the contract. An event is put into a test project, its face is fetched through
 * queryInterface, and changes made through the face are checked on the event itself. Time calls
 * need a context; changes are either collected in an edit and run together by finishEdit, or
 * applied at once when no edit is passed. In these cases 0 means done or present, 1 absent or
 * refused, 2 a missing context and 3 a value that cannot be stored.
 */
#include "model/data/iprojectobject.h"

#include "core/fvariant.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/pprojectedit.h"
#include "model/data/mobjectbehind.h"

#include <gtest/gtest.h>

using namespace commandtest;

namespace {

// Hands the caller an owned face: queryInterface returns a counted reference and adopt takes it
// over without counting again, so a temporary such as faceOf (x)->getParent () releases it at the
// end of the statement.
IPtr<IProjectObject2> faceOf (MEvent* event)
{
	IProjectObject2* face = nullptr;
	EXPECT_EQ (static_cast<FObject*> (event)->queryInterface (IProjectObject2::iid, reinterpret_cast<void**> (&face)), kResultOk);
	return IPtr<IProjectObject2>::adopt (face);
}

// A note that reports itself volatile, which the attribute test needs to see changes refused. The
// clone override keeps the type, so a copy stays volatile too.
struct VolatileNote : MTestNote
{
	using MTestNote::MTestNote;
	bool isVolatile () const override { return true; }
	VolatileNote* clone () const override { return new VolatileNote (*this); }
};

} // namespace

TEST (IProjectObject2, NamesMapToKeysApartFromTheProgramsOwn)
{
	EXPECT_EQ (projectAttributeKey ("Ctrl"), 0xC6CCCE9Du);
	EXPECT_EQ (projectAttributeKey ("ab"), 25486u);
	EXPECT_EQ (projectAttributeKey (""), 0u);
	EXPECT_EQ (projectAttributeKey ("a"), 97u + 5000u);
}

TEST (IProjectObject2, ChangesGoThroughTheEditAsCommandsOrAtOnce)
{
	Project p;
	MTestPart* part = p.put (p.trackA, newPart (2, 4, u"P"));
	IPtr<MEditContext> context = p.context (p.trackA);
	FUnknown* c = static_cast<IProjectContext*> (context.get ());
	IPtr<IProjectObject2> face = faceOf (part);
	EXPECT_EQ (FCastUnknown<MEvent> (face.get ()), part) << "the face stands for the event";
	EXPECT_TRUE (face->isKind ("PART"));
	EXPECT_DOUBLE_EQ (face->getStart (c), 2);
	EXPECT_DOUBLE_EQ (face->getEnd (c), 6);
	// Without a context the time cannot be expressed, and -1 is the answer instead of a position.
	EXPECT_DOUBLE_EQ (face->getStart (nullptr), -1);

	const Bytes before = p.bytes ();
	PProjectEdit edit;
	FUnknown* e = static_cast<IProjectEdit2*> (&edit);
	EXPECT_EQ (face->setStart (c, 10, e), 0);
	EXPECT_EQ (face->setLength (c, 3, e), 0);
	EXPECT_EQ (face->setMuted (c, true, e), 0);
	EXPECT_EQ (face->rename (c, u"Q", e), 0);
	// The refused call must leave the four collected changes intact: finishEdit below still
	// succeeds with them.
	EXPECT_EQ (face->setStart (nullptr, 1, e), 2) << "a command needs an edit context";
	EXPECT_EQ (part->getStart (), 2) << "collected, not yet run";
	EXPECT_TRUE (edit.finishEdit (p.root.get (), u"Outside"));
	// Start 10 and length 3 were separate commands, yet together they give the span 10 to 13 and,
	// below, a single undo step that restores the very same bytes.
	EXPECT_EQ (spans (p.list (p.trackA)), (Spans {{10, 13}}));
	EXPECT_TRUE (part->isMuted ());
	EXPECT_EQ (std::u16string (face->getName ()), u"Q");
	EXPECT_EQ (p.history ()->countUndoSteps (), 1);
	ASSERT_TRUE (p.history ()->undo ());
	EXPECT_EQ (p.bytes (), before);

	// Without an edit the event changes at once; times need a context.
	EXPECT_EQ (face->setEnd (c, 8, nullptr), 0);
	EXPECT_DOUBLE_EQ (face->getEnd (c), 8);
	EXPECT_EQ (face->setLength (nullptr, 1, nullptr), 2);
	EXPECT_EQ (face->setPriority (nullptr, 7, nullptr), 0);
	EXPECT_EQ (face->getPriority (), part->getPriority ());
	EXPECT_EQ (face->setColor (c, 0x112233, nullptr), 0);
	int32 color = 0;
	EXPECT_EQ (face->getColor (c, color), 0);

	// Selection marks the list once, and only on a change.
	EXPECT_EQ (face->setSelected (c, true), 0);
	EXPECT_TRUE (part->isSelected ());
	EXPECT_EQ (face->setSelected (c, true), 0);
	EXPECT_TRUE (face->getState (5));
	// The lock is set on the event directly, so this proves that the face reads live flags. An
	// unknown state number reads as false.
	part->setFlags (part->getFlags () | MEvent::kPositionLocked);
	EXPECT_TRUE (face->getState (1));
	EXPECT_FALSE (face->getState (99));
}

TEST (IProjectObject2, AttributesByNameAndVolatileObjectsRefuse)
{
	Project p;
	MTestPart* part = p.put (p.trackA, newPart (0, 1));
	IPtr<IProjectObject2> face = faceOf (part);
	FVariant out;
	EXPECT_EQ (face->getAttribute ("Gain", out), 1);
	EXPECT_EQ (face->setAttribute ("Gain", FVariant (0.5), true), 0);
	EXPECT_EQ (face->setAttribute ("Take", FVariant (int64 (3)), false), 0);
	EXPECT_EQ (face->setAttribute ("Comment", FVariant (u"take two"), true), 0);
	// An empty variant has no type to store, so it is turned down with 3.
	EXPECT_EQ (face->setAttribute ("Odd", FVariant (), true), 3);
	EXPECT_EQ (face->getAttribute ("Gain", out), 0);
	EXPECT_EQ (out.floatValue, 0.5);
	EXPECT_EQ (face->getAttribute ("Comment", out), 0);
	EXPECT_EQ (std::u16string (out.string16), u"take two");
	// Mind the sense: hasAttribute on the face returns a result code, so 0 means present and 1
	// absent, while the event's own hasAttribute returns a truth value.
	EXPECT_EQ (face->hasAttribute ("Take"), 0);
	EXPECT_FALSE (part->hasAttribute (0x656B6154)) << "not the program's own 'Take'";
	// Not persistent: a copy goes without it.
	IPtr<IProjectObject2> copy = IPtr<IProjectObject2>::adopt (face->createCopy (MEvent::kFullCopy));
	ASSERT_TRUE (copy);
	EXPECT_EQ (copy->hasAttribute ("Take"), 1);
	EXPECT_EQ (copy->hasAttribute ("Gain"), 0);
	EXPECT_EQ (face->removeAttribute ("Take"), 0);
	EXPECT_EQ (face->removeAttribute ("Take"), 1);

	auto loose = IPtr<VolatileNote>::adopt (new VolatileNote (0, 1));
	// Stored on the note directly, past the face. Since 1 also stands for an absent attribute,
	// only the last check, which still finds "Keep", proves that the removal was refused.
	loose->setInt (projectAttributeKey ("Keep"), 1);
	IPtr<IProjectObject2> volatileFace = faceOf (loose.get ());
	EXPECT_EQ (volatileFace->removeAttribute ("Keep"), 1);
	EXPECT_EQ (volatileFace->setAttribute ("Keep", FVariant (int64 (2)), true), 1);
	EXPECT_EQ (volatileFace->setMuted (nullptr, true, nullptr), 1);
	EXPECT_EQ (volatileFace->hasAttribute ("Keep"), 0);
}

TEST (IProjectObject2, WalksChildrenAndFindsItsParent)
{
	Project p;
	MTestPart* part = p.put (p.trackA, newPart (0, 10));
	part->getChildNode ()->insertChild (new MTestNote (1, 1));
	part->getChildNode ()->insertChild (new MTestNote (3, 1));
	IPtr<IProjectObject2> face = faceOf (part);
	IPtr<IProjectIterator> children = IPtr<IProjectIterator>::adopt (face->getChildren (nullptr));
	ASSERT_TRUE (children);
	EXPECT_EQ (children->count (), 2);
	int32 seen = 0;
	while (!children->isDone ())
	{
		// The child is borrowed from the iterator and not released here; the face queried from it
		// is counted and has to be released in each round.
		FUnknown* child = children->nextObject ();
		ASSERT_TRUE (child);
		IProjectObject2* childFace = nullptr;
		ASSERT_EQ (child->queryInterface (IProjectObject2::iid, reinterpret_cast<void**> (&childFace)), kResultOk);
		EXPECT_EQ (FCastUnknown<MEvent> (childFace->getParent ()), part);
		childFace->release ();
		seen++;
	}
	EXPECT_EQ (seen, 2);
	// Only direct children count: the part is one, and its two notes are not added.
	IPtr<IProjectIterator> trackChildren = IPtr<IProjectIterator>::adopt (faceOf (p.trackA)->getChildren (nullptr));
	EXPECT_EQ (trackChildren->count (), 1);
	trackChildren.reset ();
	auto loose = IPtr<MTestNote>::adopt (new MTestNote (0, 1));
	EXPECT_EQ (faceOf (loose.get ())->getParent (), nullptr);
	EXPECT_EQ (faceOf (loose.get ())->getChildren (nullptr), nullptr);
}
