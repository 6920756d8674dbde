/*
 * Checks how edit contexts are listed, reused and moved to a new parent, on a small project with
 * two tracks. Open contexts are counted process-wide, so the first test compares with a count
 * taken at its start. The last test goes through a real move command and the deferred delivery,
 * because that delivery is what makes the root update its open contexts.
 */
#include "model/context/meditcontext.h"

#include "model/commands/commandtestsupport.h"
#include "model/commands/mmovecommands.h"
#include "core/updatehandler.h"
#include "objects/cmarray.h"

#include <gtest/gtest.h>

using namespace commandtest;

TEST (MEditContext, OpenContextsAreFoundInTheOrderTheyWereMade)
{
	Project p;
	// Taken before any track context exists. The first request also opens the root's context and
	// the second one shares it, hence three more and not four.
	const int32 before = MEditContext::countOpenContexts ();
	IPtr<MEditContext> first = p.context (p.trackA);
	IPtr<MEditContext> second = p.context (p.trackA);
	EXPECT_EQ (MEditContext::countOpenContexts (), before + 3) << "the root's context and two for the track";
	EXPECT_EQ (MEditContext::findOpenContext (p.trackA->getChildNode ()), first.get ());
	EXPECT_EQ (MEditContext::findOpenContextFor (p.trackA, p.trackA->getChildNode ()), first.get ());
	CmArray open;
	EXPECT_TRUE (MEditContext::collectOpenContexts (p.trackA, open));
	ASSERT_EQ (open.size (), 2);
	EXPECT_EQ (open.at (0), static_cast<CmObject*> (first.get ()));
	EXPECT_EQ (open.at (1), static_cast<CmObject*> (second.get ()));

	// A context given another container is found under it, and back under
	// the first one keeps its age among the others.
	first->setContainer (first->getParent (), p.trackB, nullptr);
	// Separate arrays, since collectOpenContexts appends and judges by the size of the whole list.
	CmArray underA, underB;
	EXPECT_TRUE (MEditContext::collectOpenContexts (p.trackA, underA));
	EXPECT_TRUE (MEditContext::collectOpenContexts (p.trackB, underB));
	EXPECT_EQ (underA.size (), 1);
	ASSERT_EQ (underB.size (), 1);
	EXPECT_EQ (underB.at (0), static_cast<CmObject*> (first.get ()));
	EXPECT_EQ (MEditContext::findOpenContextFor (p.trackB, p.trackB->getChildNode ()), first.get ());
	// The first context is now the later arrival under this track, yet it must come out ahead of
	// the second because its age did not change.
	first->setContainer (first->getParent (), p.trackA, nullptr);
	CmArray again;
	EXPECT_TRUE (MEditContext::collectOpenContexts (p.trackA, again));
	ASSERT_EQ (again.size (), 2);
	EXPECT_EQ (again.at (0), static_cast<CmObject*> (first.get ()));
	CmArray none;
	EXPECT_FALSE (MEditContext::collectOpenContexts (p.trackB, none));

	// A copy is not listed; it goes without harm.
	IPtr<MEditContext> copy = IPtr<MEditContext>::adopt (static_cast<MEditContext*> (first->clone ()));
	EXPECT_EQ (MEditContext::countOpenContexts (), before + 3);
	copy = nullptr;
	// The two contexts held the last references on their parent, so the root's context goes with
	// them and the count drops by three.
	first = second = nullptr;
	EXPECT_EQ (MEditContext::countOpenContexts (), before);
}

TEST (MEditContext, TheRootBuildsChainsAndReusesOpenOnes)
{
	Project p;
	MTestPart* part = p.put (p.trackA, newPart (10, 5, u"Part"));
	MTestNote* note = p.put (part, new MTestNote (1, 1));
	IPtr<MEditContext> rootContext = IPtr<MEditContext>::adopt (p.root->createEditContext (p.root.get (), false));
	ASSERT_TRUE (rootContext);
	EXPECT_EQ (rootContext->getContainer (), static_cast<MEvent*> (p.root.get ()));

	// Builds the missing track context between the part and the root; the part's context keeps it
	// alive through its parent reference.
	IPtr<MEditContext> partContext = IPtr<MEditContext>::adopt (p.root->createEditContext (part, false));
	ASSERT_TRUE (partContext);
	EXPECT_EQ (partContext->getParent ()->getContainer (), p.trackA);
	EXPECT_EQ (partContext->getParent ()->getParent (), rootContext.get ()) << "the open root context is reused";
	// The part starts at 10 and the note at 1 within it, which gives 11 in global time.
	EXPECT_EQ (partContext->getGlobalStart (note), 11.);
	EXPECT_EQ (p.root->createEditContext (note, false), nullptr) << "an event without content";
	// The same object comes back with a further reference, which adopt takes over and gives up at
	// the end.
	IPtr<MEditContext> again = IPtr<MEditContext>::adopt (p.root->createEditContext (part, true));
	EXPECT_EQ (again, partContext);

	// Through the interface: a child context only for an event with content.
	IProjectContext* face = static_cast<IProjectContext*> (partContext.get ());
	EXPECT_EQ (face->createChildContext (static_cast<FObject*> (note)), nullptr);
	// A data node is an object of the model but not an event, so it fails the cast; the note above
	// fails later, for want of a child node.
	EXPECT_EQ (face->createChildContext (static_cast<FObject*> (p.trackA->getChildNode ())), nullptr);
	EXPECT_EQ (face->getParentContext (), static_cast<IProjectContext*> (partContext->getParent ()));
	EXPECT_EQ (face->getContainerObject (), static_cast<FUnknown*> (static_cast<FObject*> (part)));
}

TEST (MEditContext, AContainerMovedUnderAnUnshownPartWaitsForItsContext)
{
	Project p;
	MTestPart* outer = p.put (p.trackB, newPart (0, 20, u"Outer"));
	MTestPart* inner = p.put (p.trackA, newPart (2, 3, u"Inner"));
	IPtr<MEditContext> trackContext = p.context (p.trackA);
	// Made directly under the track's context, so the parent that the move invalidates is known.
	IPtr<MEditContext> innerContext = IPtr<MEditContext>::adopt (new MEditContext (trackContext.get (), inner));

	// Move the inner part into the outer part, which no context shows; the
	// root's delivery pass updates the open contexts.
	ASSERT_TRUE (p.root->activate ());
	IPtr<MMoveCommand> move = adoptPtr (new MMoveCommand (inner, p.list (p.trackA), FCast<MListNode> (outer->getChildNode ()), 0, 4));
	ASSERT_TRUE (move->execute ());
	// Delivers the announcements of the move now. The inner part's parent node is then used by the
	// outer part, for which no context is open, so the update has nothing to attach to and lets
	// the context wait.
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_TRUE (MEditContext::isPending (innerContext.get ()));

	// The constructor of the outer part's context adopts the waiting one, so no further delivery
	// is needed before the checks.
	IPtr<MEditContext> outerContext = IPtr<MEditContext>::adopt (p.root->createEditContext (outer, false));
	EXPECT_FALSE (MEditContext::isPending (innerContext.get ()));
	EXPECT_EQ (innerContext->getParent (), outerContext.get ());
	// The outer part starts at 0 and the inner one was moved to 4, so its local time 0 lies at 4
	// globally.
	EXPECT_EQ (innerContext->toGlobalTime (0), 4.) << "derived under its new parent";
}
