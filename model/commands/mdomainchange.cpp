// Switching content between musical and linear time as commands: the
// event's domain change, the undoable insertion of a child, and the track's
// timebase switch.
#include "model/commands/mattributecommands.h"
#include "model/commands/mmovecommands.h"
#include "model/commands/mstructuralcommands.h"
#include "model/commands/pprojectedit.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mevent.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "objects/cmarray.h"

#include <vector>

namespace
{

// The first step by which a start is raised above its predecessor's in a
// node that keeps equal starts apart; each further step is a tenth.
constexpr double kApartStep = 1e-7;
// Bounds the loop that raises a start. All twelve steps together add less than 1.2e-7, so the
// shift stays tiny.
constexpr int32 kApartSteps = 12;

bool sameUnit (const TTimeDomain& a, const TTimeDomain& b)
{
	return a.getType () == b.getType () && a.getPeriod () == b.getPeriod () && a.sameUnit (b);
}

/** A size command that selects nothing yet. */
MSizeCommand* emptySizeCommand (MEvent* event, MDataNode* node)
{
	auto* command = new MSizeCommand (event, FCast<MListNode> (node), 0, 0., 0., 0., -1.);
	command->setCommandFlags (MCommand::kOwning);
	return command;
}

// Adds the commands that carry a node's children to the new domain, using global time as the
// bridge: c1 reads positions in the old domain and c2 writes them in the new one. False means the
// content cannot be converted; the macro may then be partly filled and must be dropped, not run.
bool convertNode (MDataNode* node, MContext& c1, MContext& c2, MMacroCommand& macro, const TTimeDomain& domain,
                  CmContainer& visited)
{
	// Content used by several parts is reached once for each of them; a second conversion would
	// add its commands twice.
	if (visited.contains (node))
		return true;
	visited.add (node);
	std::vector<MEvent*> nested;
	{
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kRead));
		bool firstChild = true;
		double previousStart = 0.;
		while (accessor && !accessor->isDone ())
		{
			MEvent* child = accessor->next ();
			const double global = c1.getGlobalStart (child);
			MDataNode* content = child->getChildNode ();
			if (content && child->isPart () && content->countInstances () > 1)
			{
				// Shared content converts once, and only under one list.
				const CmLinkedList& users = content->getUsers ();
				// Converting shared content affects each part that uses it, so a user in another
				// list, which this change does not cover, stops the whole change.
				for (int32 i = 0; i < users.size (); i++)
					if (static_cast<MEvent*> (users.at (i))->getParentNode () != child->getParentNode ())
						return false;
			}
			// Such an event has only a position. Children with content also get just their start
			// here; for parts and tracks the lengths follow when their own content is converted.
			const bool point = !content && child->isGlobalTrackEvent ();
			double length = 0., offset = 0., tail = 0.;
			if (!content && !point)
			{
				length = c1.getGlobalLength (child);
				offset = c1.getGlobalOffset (child);
				tail = c1.getGlobalTail (child);
			}
			MSizeCommand* size = emptySizeCommand (child, node);
			double start = c2.toLocalTime (global);
			// Conversion can round neighbours onto one start. Three children that all come out at
			// 5 become 5, 5.0000001 and 5.00000011: the third first reaches its raised predecessor
			// and needs the next, smaller step.
			if ((node->getFlags () & MDataNode::kKeepApart) && !firstChild)
			{
				double step = kApartStep;
				for (int32 i = 0; i < kApartSteps && start <= previousStart; i++, step /= 10.)
					start += step;
			}
			size->setValue (MSizeCommand::kStart, start);
			previousStart = start;
			firstChild = false;
			if (!content && !point)
			{
				const double original = child->getStart ();
				// Lengths convert from where the event begins, since the same seconds can span
				// different ticks elsewhere. The new start is therefore set while they are
				// computed and put back afterwards, as only the commands may change the model for
				// good.
				child->setStart (start);
				if (length != 0.)
					size->setValue (MSizeCommand::kLength, c2.toLocalLength (child, length));
				if (offset != 0.)
					size->setValue (MSizeCommand::kOffset, c2.toLocalLengthBefore (child, offset));
				if (tail != 0.)
					size->setValue (MSizeCommand::kTail, c2.toLocalLengthBefore (child, tail));
				child->setStart (original);
			}
			macro.addCommand (size);
			if (content && (child->isPart () || child->isTrack ()))
				nested.push_back (child);
		}
	}
	// Handled after the loop, when the accessor is gone, and with c1, in which the children still
	// have their old starts.
	for (MEvent* child : nested)
		if (!child->collectDomainChange (c1, macro, domain, visited))
			return false;
	macro.addCommand (new MNodeDomainCommand (node, domain));
	return true;
}

} // namespace

// Converts the event's own length, offset and tail, then its content and the additional node.
// Content already in the wanted unit ends it at once with success and no commands.
bool MEvent::collectDomainChange (MContext& context, MMacroCommand& macro, const TTimeDomain& domain,
                                  CmContainer& visited)
{
	MDataNode* content = getChildNode ();
	if (!content || sameUnit (content->getDomain (), domain))
		return true;
	IPtr<MContext> c1 = IPtr<MContext>::adopt (new MContext (&context, this));
	// A copy of c1 that differs only in its domain, so both contexts describe the same container.
	IPtr<MContext> c2 = IPtr<MContext>::adopt (new MContext (*c1));
	c2->setDomain (domain);

	// Read before the domain is swapped below; afterwards the stored values would be measured in
	// the wrong unit.
	const double length = context.getGlobalLength (this);
	const double offset = context.getGlobalOffset (this);
	const double tail = context.getGlobalTail (this);
	if (length != 0. || offset != 0. || tail != 0.)
	{
		MSizeCommand* size = emptySizeCommand (this, context.getDataNode ());
		TTimeDomain saved (content->getDomain ());
		// The event's lengths are converted as its content's domain dictates, so the content takes
		// the new domain for these three calls and gets its old one back before any command runs.
		content->setDomain (domain);
		if (length != 0.)
			size->setValue (MSizeCommand::kLength, context.toLocalLength (this, length));
		if (offset != 0.)
			size->setValue (MSizeCommand::kOffset, context.toLocalLengthBefore (this, offset));
		if (tail != 0.)
			size->setValue (MSizeCommand::kTail, context.toLocalLengthBefore (this, tail));
		content->setDomain (saved);
		if (size->getCommandFlags () & (MSizeCommand::kAllButTail | MSizeCommand::kTail))
			macro.addCommand (size);
		else
			size->release ();
	}
	if (!convertNode (content, *c1, *c2, macro, domain, visited))
		return false;
	MDataNode* additional = getSubNode (0);
	if (additional && !sameUnit (additional->getDomain (), domain))
		return convertNode (additional, *c1, *c2, macro, domain, visited);
	return true;
}

// On false no command was created and the reference on the event is still the caller's; on true it
// has passed to the command.
bool MEvent::insertChildUndoable (MEvent* event, const char16* description)
{
	MDataNode* content = getChildNode ();
	if (!content || !event)
		return false;
	// The command takes over the caller's reference on the event.
	IPtr<MInsertCommand> command = IPtr<MInsertCommand>::adopt (new MInsertCommand (event, content));
	command->submit (description, MCommandSupport::rootOf (content));
	return true;
}

int32 MTrackEvent::switchTimebase (IProjectContext* context, int32 mode, FUnknown* edit)
{
	if (!context)
		return MResult::kInvalidArgument;
	FObject* object = nullptr;
	if (context->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
		return MResult::kInvalidArgument;
	// queryInterface added a reference; it is given back at once because the caller's context
	// keeps the object alive during the call.
	object->release ();
	MEditContext* editContext = FCast<MEditContext> (object);
	if (!editContext)
		return MResult::kInvalidArgument;
	TTimeDomain domain;
	MRootLink* root = contentNode ? contentNode->getRoot () : nullptr;
	// Musical time needs both the tempo and the signature track. With another mode, or when one of
	// them is missing, the domain stays as it was constructed.
	if (mode == 0 && root && root->getTempoTrackInterface () && root->getSignatureTrackInterface ())
		domain.setTracks (root->getTempoTrackInterface (), root->getSignatureTrackInterface ());
	PProjectEdit* projectEdit = nullptr;
	if (edit)
	{
		FObject* editObject = nullptr;
		if (edit->queryInterface (FObject::iid, reinterpret_cast<void**> (&editObject)) == kResultOk && editObject)
		{
			editObject->release ();
			projectEdit = FCast<PProjectEdit> (editObject);
		}
	}
	// An empty track has no positions to convert, so its domain is set directly and the collection
	// below finds that content already in the right unit. This is skipped when an edit that is not
	// immediate will run the commands later.
	if ((!projectEdit || projectEdit->getEditMode () == PProjectEdit::kImmediate) && contentNode &&
	    contentNode->countChildren () == 0)
		contentNode->setDomain (domain);
	IPtr<MMacroCommand> macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	CmArray visited (0, 10);
	// On failure the macro is released without having run, so a half collected change never
	// reaches the model.
	if (!collectDomainChange (*editContext, *macro, domain, visited))
		return MResult::kFailed;
	// With a project edit the macro's reference passes to it; without one the commands run here at
	// once and no undo step is recorded.
	if (projectEdit)
		projectEdit->submitCommand (macro.detach ());
	else
		macro->execute ();
	return MResult::kOk;
}
