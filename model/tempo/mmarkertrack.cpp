/*
 * Implements position and cycle markers, the track event that holds them and the command that
 * changes their IDs. Markers are children of the track's data node, and lookups, counts and ID
 * scans walk them through forEachMarker under one read accessor. IDs are counted separately for
 * the two kinds, and giving a marker an ID that is already held swaps it with the holder. User
 * edits such as setting a position or renumbering are submitted to the root as commands, while
 * markers arriving from another track get their new IDs inside the action that moved them. Starts
 * and lengths are kept in the node's time domain and converted to seconds in the methods that take
 * or return seconds.
 */
#include "model/tempo/mmarkertrack.h"

#include "model/data/mobjectbehind.h"
#include "model/tempo/mactivatefromhidden.h"

#include "components/applicationservices.h"
#include "components/hostbehaviour.h"
#include "components/fcomponentregistry.h"
#include "core/onetimeprocedure.h"
#include "model/root/mroot.h"
#include "storage/fattributes.h"
#include "model/commands/mmovecommands.h"
#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "objects/cmarray.h"
#include "model/commands/mstructuralcommands.h"
#include "model/commands/pprojectedit.h"
#include "model/data/maccessor.h"
#include "model/commands/mattributecommands.h"
#include "model/context/mcontext.h"
#include "model/context/meditcontext.h"
#include "model/nodes/mlistnode.h"
#include "model/tracks/mtrack.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fstream.h"

#include <cmath>
#include <cstring>
#include <strings.h>
#include <typeinfo>
#include <vector>

// Classes with several FUnknown bases: the records hand out the FObject.
#define DEFINE_MARKER_CLASS(ClassName, parentRecord)                                                                   \
	MetaClass ClassName::metaClass (                                                                                   \
	    #ClassName, [] () -> FUnknown* { return static_cast<FObject*> (static_cast<MEvent*> (new ClassName)); },     \
	    nullptr, parentRecord, 0)
DEFINE_MARKER_CLASS (MMarkerEvent, &MEvent::metaClass);
DEFINE_MARKER_CLASS (MRangeMarkerEvent, &MMarkerEvent::metaClass);
DEFINE_MARKER_CLASS (MCycleEvent, &MMarkerEvent::metaClass);
DEFINE_MARKER_CLASS (MMarkerTrackEvent, &MTrackEvent::metaClass);
DEFINE_COMMAND_CLASS (MMarkerIdCommand, &MCommand::metaClass, 0);

namespace
{

// Markers by class ID only (bytes in stored order), handed out as their marker face.
constexpr char kPositionMarkerId[16] = {'\x04', '\x99', '\xAB', '\x46', '\x4C', '\x5F', '\x46', '\x3D',
                                        '\x9B', '\xAF', '\x00', '\xE7', '\x04', '\xB5', '\x2D', '\x35'};
constexpr char kCycleMarkerId[16] = {'\xB5', '\x2F', '\xC6', '\x42', '\xAA', '\x6F', '\x4D', '\x32',
                                     '\xAF', '\xA2', '\x7C', '\xE2', '\x72', '\xC1', '\xF8', '\x1B'};
MetaClass positionMarkerById (
    nullptr, [] () -> FUnknown* { return static_cast<IMarkerObject*> (new MMarkerEvent); }, kPositionMarkerId,
    nullptr, 0);
// The cycle ID creates the range class, not the older MCycleEvent.
MetaClass cycleMarkerById (
    nullptr, [] () -> FUnknown* { return static_cast<IMarkerObject*> (new MRangeMarkerEvent); }, kCycleMarkerId,
    nullptr, 0);

} // namespace

namespace
{

constexpr uint32 kMarkerTrackEventFlag = 0x20;
constexpr uint32 kMarkerTrackFlags = MTrackEvent::kUnnumbered | MTrackEvent::kNoChangedRange;

// A cast rather than the class-name walk: ID scans visit every child.
MMarkerEvent* asMarker (MEvent* event)
{
	return dynamic_cast<MMarkerEvent*> (event);
}

// The object behind an interface pointer, borrowed; null for none.
MDataNode* contentOf (MMarkerTrackEvent* track)
{
	return track ? track->getChildNode () : nullptr;
}

// A child link as a marker: the two marker classes are told by their exact
// type (a compare of type records, far cheaper than the cross-hierarchy
// cast a walk over ten thousand markers would pay per child); any other
// class goes through the cast.
MMarkerEvent* linkAsMarker (CmIDLink* link)
{
	// typeid reads the dynamic type, so the link must not be null; the walk checks that first. An
	// exact match is what makes the static_cast valid. A derived class such as MCycleEvent does
	// not match and takes the slower cast.
	const std::type_info& type = typeid (*link);
	if (type == typeid (MMarkerEvent) || type == typeid (MRangeMarkerEvent))
		return static_cast<MMarkerEvent*> (link);
	return dynamic_cast<MMarkerEvent*> (link);
}

// Calls visit with every marker of the track in child order through one
// read accessor (a walk, not a lookup by index per child); visit answers
// false to stop.
template <class Visit> void forEachMarker (const MMarkerTrackEvent* track, Visit visit)
{
	// A missing track, node or accessor means no visits at all, so callers see an empty track
	// rather than an error.
	MDataNode* node = track ? track->getChildNode () : nullptr;
	if (!node)
		return;
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kRead));
	if (!accessor)
		return;
	// A list node's children are walked link by link under the accessor.
	if (auto* list = dynamic_cast<MListNode*> (node))
	{
		// The next link is read after visit returns, so visit must not remove or release the
		// marker it is given. Callers that change the children, such as load, collect first and
		// act after the walk.
		for (CmIDLink* link = list->getChildren ().getFirst (); link; link = link->getNext ())
			if (MMarkerEvent* marker = linkAsMarker (link))
				if (!visit (marker))
					return;
		return;
	}
	// The loop header has no step because next both hands out the child and moves on.
	for (accessor->first (); !accessor->isDone ();)
		if (MMarkerEvent* marker = asMarker (accessor->next ()))
			if (!visit (marker))
				return;
}

// Position markers: zero length (the older cycle events too); cycle
// markers: of the range class.
bool isPositionMarker (MMarkerEvent* marker)
{
	return marker && marker->isZeroLength ();
}

bool isCycleMarker (MMarkerEvent* marker)
{
	return marker && marker->isCycleMarker ();
}

// Finds the lowest ID from 1 upwards that no marker of the kind uses. With three children holding
// 1, 2 and 4, n is 3, bits 0, 1 and 3 are set, and the first clear bit, 2, gives ID 3. Children of
// the other kind only make the range larger than needed.
int32 nextFreeId (MMarkerTrackEvent* track, bool cycle)
{
	MDataNode* node = contentOf (track);
	const int32 n = node ? node->countChildren () : 0;
	// Bit k stands for ID k + 1; n + 1 bits always leave one free.
	std::vector<uint64> used ((size_t)(n + 1 + 63) / 64, 0);
	forEachMarker (track, [&] (MMarkerEvent* marker) {
		if (cycle ? isCycleMarker (marker) : isPositionMarker (marker))
		{
			const int32 id = marker->getId ();
			// IDs outside 1 to n + 1 cannot fill the lowest gap. Without the check, zero or a
			// negative ID would give a bad index and shift, and a large one would write past the
			// vector.
			if (id >= 1 && id <= n + 1)
				used[(size_t)(id - 1) / 64] |= uint64 (1) << ((id - 1) % 64);
		}
		return true;
	});
	// Full words are skipped whole, so the bit loop runs only in the first word with a gap.
	for (size_t word = 0; word < used.size (); word++)
		if (used[word] != ~uint64 (0))
			for (int32 bit = 0; bit < 64; bit++)
				if ((used[word] & (uint64 (1) << bit)) == 0)
					return (int32)(word * 64 + bit + 1);
	return n + 1;
}

// With duplicate IDs the first marker in child order is returned. A null track gives null, which
// the callers asking for a free ID read as free.
MMarkerEvent* findById (MMarkerTrackEvent* track, int32 id, bool cycle)
{
	MMarkerEvent* found = nullptr;
	forEachMarker (track, [&] (MMarkerEvent* marker) {
		if ((cycle ? isCycleMarker (marker) : isPositionMarker (marker)) && marker->getId () == id)
			found = marker;
		return found == nullptr;
	});
	return found;
}

// Numbers the markers of one kind 1, 2, 3 and so on in child order. Since each command swaps with
// the holder of its target ID, no duplicates arise on the way: 3, 1, 2 becomes 1, 3, 2 after the
// first command and 1, 2, 3 after the second, and the third finds its marker already in place.
bool reassign (MMarkerTrackEvent* track, bool cycle, const char8* title)
{
	MDataNode* node = contentOf (track);
	if (!node)
		return false;
	std::vector<MMarkerEvent*> markers;
	forEachMarker (track, [&] (MMarkerEvent* marker) {
		if (cycle == isCycleMarker (marker))
			markers.push_back (marker);
		return true;
	});
	// One macro holds all the ID commands, so the renumbering is submitted as a single step.
	auto macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	for (size_t k = 0; k < markers.size (); k++)
		macro->addCommand (new MMarkerIdCommand (markers[k], track, (int32)k + 1, nullptr));
	const bool submitted = macro->submit (getTranslatedLiteral (title), MCommandSupport::rootOf (node));
	// The change notice goes out whatever the submission answered; the caller learns the result
	// from the return value.
	node->notifyChanged (IDependent::kChanged);
	return submitted;
}

} // namespace

// Appends to out without clearing it. The reservation counts all children, so it is an upper limit
// when some are not markers.
void collectMarkers (const MMarkerTrackEvent* track, std::vector<MMarkerEvent*>& out)
{
	if (MDataNode* node = track ? track->getChildNode () : nullptr)
		out.reserve (out.size () + (size_t)node->countChildren ());
	forEachMarker (track, [&] (MMarkerEvent* marker) {
		out.push_back (marker);
		return true;
	});
}

// ---- MMarkerEvent ----

MMarkerEvent::MMarkerEvent ()
{
	flags |= kNewMarkerFlags | kNotEditable;
	// Each marker starts with an attribute set of its own for user values. The copy constructor
	// and settleAfterLoad add one where it is still missing.
	setAttributeObject (kUserAttributesKey, IPtr<FAttributes>::adopt (new FAttributes).get (), 2);
}

// A null text becomes an empty name.
MMarkerEvent::MMarkerEvent (double position, const char16* text, int32 id) : MMarkerEvent ()
{
	setStart (position);
	name.assign (text ? text : u"");
	this->id = id;
}

MMarkerEvent::MMarkerEvent (const MMarkerEvent& other)
    : MEvent (other), IMarkerObject (), position (other.getStart ()), name (other.name), id (other.id)
{
	if (!getUserAttributes ())
		setAttributeObject (kUserAttributesKey, IPtr<FAttributes>::adopt (new FAttributes).get (), 2);
	// Marks this object as a copy until takeCopyMark removes the mark. The ID was copied as well,
	// so the new marker can clash with its source when both land in one track.
	setInt (kCopyMarkKey, 1, 3);
}

tresult MMarkerEvent::queryInterface (const TUID _iid, void** obj)
{
	// With several bases the marker interface has an address of its own, so the cast must name it.
	// The added reference belongs to the caller, who has to release it.
	if (IMarkerObject::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IMarkerObject*> (this);
		return kResultOk;
	}
	return MEvent::queryInterface (_iid, obj);
}

FAttributes* MMarkerEvent::getUserAttributes () const
{
	return static_cast<FAttributes*> (getObject (kUserAttributesKey, FAttributes::kFClassName));
}

// Both load paths call this after the base class has loaded, so that restored flags and attributes
// cannot override what a marker needs. Cycle markers become editable, others do not, and a marker
// without user attributes gets an empty set.
void MMarkerEvent::settleAfterLoad ()
{
	flags |= kNewMarkerFlags;
	setFlag (kNotEditable, !isCycleMarker ());
	if (!getUserAttributes ())
		setAttributeObject (kUserAttributesKey, IPtr<FAttributes>::adopt (new FAttributes).get (), 2);
}

bool MMarkerEvent::setNodeName (const char16* text)
{
	name.assign (text ? text : u"");
	return true;
}

// Kind names compare without regard to case. A range marker answers to "range" and, through this
// method, to "marker".
bool MMarkerEvent::isKind (const char8* kind) const
{
	return (kind && strcasecmp (kind, "marker") == 0) || MEvent::isKind (kind);
}

// Name, ID and then the base class part: load reads in the same order, so the two must change
// together.
bool MMarkerEvent::store (FArchive& archive)
{
	if (!writeWideStringToArchive (name, archive) || !archive.getStream ()->writeInt32 (id))
		return false;
	return MEvent::store (archive);
}

bool MMarkerEvent::load (FArchive& archive)
{
	// Both values are read into locals first, so an archive that ends early leaves the name and ID
	// as they were.
	String storedName;
	int32 storedId = 0;
	if (!readStringFromArchive (storedName, archive) || !archive.getStream ()->readInt32 (storedId))
	{
		archive.recordError (FArchive::kStreamFailure, nullptr);
		return false;
	}
	name = storedName;
	id = storedId;
	// The marker is settled even when the base class failed to load; the failure still reaches the
	// caller through the result.
	const bool loaded = MEvent::load (archive);
	settleAfterLoad ();
	return loaded && archive.checkStatus () == FArchive::kOk;
}

bool MMarkerEvent::storeAttributes (FAttributes& attributes)
{
	if (!MEvent::storeAttributes (attributes))
		return false;
	attributes.setString ("Name", name);
	attributes.setInt ("ID", id);
	return true;
}

bool MMarkerEvent::loadAttributes (FAttributes& attributes)
{
	// A missing key leaves the present name or ID untouched instead of clearing it.
	String text;
	if (attributes.getString ("Name", text))
		name = text;
	int32 storedId = 0;
	if (attributes.getInt32 ("ID", storedId))
		id = storedId;
	const bool loaded = MEvent::loadAttributes (attributes);
	settleAfterLoad ();
	return loaded;
}

// Works once per copy: the mark goes even when the answer is false. True means that the marker was
// a copy, that the node belongs to a marker track and that no other marker of its kind there has
// its ID.
bool MMarkerEvent::takeCopyMark (MDataNode* node)
{
	if (!hasAttribute (kCopyMarkKey))
		return false;
	removeAttribute (kCopyMarkKey);
	auto* track = node ? FCast<MMarkerTrackEvent> (node->getPrimaryUser ()) : nullptr;
	return track && isIdUnique (track, this);
}

// The track comes from the edit context's container; without a marker track there the answer is 2
// and nothing changes. 0 says that the command was issued and does not report the result of the
// exchange.
int32 MMarkerEvent::setId (FUnknown* context, int32 newId, FUnknown* projectEdit)
{
	auto* edit = FCastUnknown<MEditContext> (context);
	auto* track = edit ? FCast<MMarkerTrackEvent> (edit->getContainer ()) : nullptr;
	if (!track)
		return 2;
	auto command = IPtr<MMarkerIdCommand>::adopt (new MMarkerIdCommand (this, track, newId, nullptr));
	// With a project edit the command is detached and handed over, so this method must not release
	// it. Otherwise it runs on the spot and is released on return.
	if (auto* projectEditObject = FCastUnknown<PProjectEdit> (projectEdit))
		projectEditObject->submitCommand (command.detach ());
	else
		command->execute ();
	return 0;
}

// ---- MRangeMarkerEvent ----

MRangeMarkerEvent::MRangeMarkerEvent ()
{
	// Clears the flag that the base constructor has just set, since cycle markers can be edited.
	setFlag (kNotEditable, false);
}

MRangeMarkerEvent::MRangeMarkerEvent (double start, double length, const char16* text, int32 id)
    : MRangeMarkerEvent ()
{
	setStart (start);
	this->length = length;
	name.assign (text ? text : u"");
	this->id = id;
}

bool MRangeMarkerEvent::isKind (const char8* kind) const
{
	return (kind && strcasecmp (kind, "range") == 0) || MMarkerEvent::isKind (kind);
}

// ---- MMarkerTrackEvent ----

MMarkerTrackEvent::MMarkerTrackEvent () = default;

MMarkerTrackEvent::MMarkerTrackEvent (const char16* name)
    : MTrackEvent (IPtr<MListNode>::adopt (new MListNode (name)).get (), IPtr<MTrack>::adopt (new MTrack).get ())
{
	flags |= kMarkerTrackEventFlag;
	setTrackFlag (kMarkerTrackFlags, true);
	// A new track keeps its times in seconds. Other code must still go through toSeconds and
	// toLocal, because changeTimeDomain can switch the node later.
	if (MDataNode* node = getChildNode ())
		node->setDomain (secondsDomain);
	if (auto* list = FCast<MListNode> (getChildNode ()))
		list->keepStartsInBlocks ();
}

// Wraps content that already exists and leaves its time domain alone, unlike the constructor that
// takes a name.
MMarkerTrackEvent::MMarkerTrackEvent (MDataNode* content, MTrack* record) : MTrackEvent (content, record)
{
	flags |= kMarkerTrackEventFlag;
	setTrackFlag (kMarkerTrackFlags, true);
	if (auto* list = FCast<MListNode> (getChildNode ()))
		list->keepStartsInBlocks ();
}

// A list node that arrives later gets the same preparation as in the constructors, so the way the
// content came in makes no difference.
bool MMarkerTrackEvent::setChildNode (MDataNode* node)
{
	const bool result = MTrackEvent::setChildNode (node);
	if (auto* list = FCast<MListNode> (node))
		list->keepStartsInBlocks ();
	return result;
}

tresult MMarkerTrackEvent::queryInterface (const TUID _iid, void** obj)
{
	if (IMarkerTrack::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IMarkerTrack*> (this);
		return kResultOk;
	}
	return MTrackEvent::queryInterface (_iid, obj);
}

bool MMarkerTrackEvent::load (FArchive& archive)
{
	if (!MTrackEvent::load (archive))
		return false;
	// Older projects kept cycle events here: the first two go, each handed
	// back to the archive, which counts one more use of a loaded object.
	std::vector<MMarkerEvent*> older;
	// The walk only collects, because removing a child would break the link the walk reads next.
	// It stops as soon as two are found.
	forEachMarker (this, [&] (MMarkerEvent* marker) {
		if (marker->isA (MCycleEvent::kFClassName))
			older.push_back (marker);
		return older.size () < 2;
	});
	for (MMarkerEvent* child : older)
	{
		// The extra reference keeps the child alive after the node lets go of it, until the
		// archive call is done.
		child->addRef ();
		getChildNode ()->removeChild (child);
		archive.isObjectLoaded (child);
		child->release ();
	}
	return archive.checkStatus () == FArchive::kOk;
}

// Gives markers that were moved here from another track a free ID when theirs is already taken.
// The base class handles the message first, and messages other than TestConstraints end with its
// answer. The moves are looked up in the macro behind the action's first target.
int32 MMarkerTrackEvent::handleMessage (FMessage* message)
{
	const int32 result = MTrackEvent::handleMessage (message);
	if (!message || std::strcmp (message->getId (), "TestConstraints") != 0)
		return result;
	auto* action = FCastUnknown<GAction> (message->getObject ("Action"));
	activateOverHiddenMarkerTrack (this, action);
	MMacroCommand* macro = action && action->countTargets () > 0 ? MCommand::fromTarget<MMacroCommand> (action->getTarget (0)) : nullptr;
	MDataNode* node = getChildNode ();
	if (!macro || !node)
		return result;
	CmArray moves;
	macro->collectKind (MMoveCommand::kFClassName, moves);
	for (int32 i = 0; i < moves.size (); i++)
	{
		auto* move = FCast<MMoveCommand> (static_cast<CmObject*> (moves.at (i)));
		MMarkerEvent* marker = move ? asMarker (move->getEvent ()) : nullptr;
		// Left alone are moves of other events, markers that did not end up in this node, moves
		// within the track and markers whose ID is unique here already.
		if (!marker || marker->getParentNode () != node || move->getSourceNode () == node || isIdUnique (this, marker))
			continue;
		MDataNode* source = move->getSourceNode ();
		// The source track goes into the command as the other track: after this exchange the
		// command works against that one, where the old ID belongs.
		auto* from = source ? FCast<MMarkerTrackEvent> (source->getPrimaryUser ()) : nullptr;
		// The ID is sought anew for each marker, after the earlier commands have run. If the track
		// holds 1 and 2 and two markers arrive with the same IDs, the first gets 3 and the second
		// 4; seeking both beforehand would give 3 twice.
		const int32 id = isCycleMarker (marker) ? nextFreeCycleId (this) : nextFreePositionId (this);
		auto command = IPtr<MMarkerIdCommand>::adopt (new MMarkerIdCommand (marker, this, id, from));
		// A command that took effect joins the action as another target, so the new ID belongs to
		// the same action as the move.
		if (command->execute ())
			action->addTarget (command.get (), true);
	}
	return 1;
}

bool MMarkerTrackEvent::isKind (const char8* kind) const
{
	return (kind && strcasecmp (kind, "marker") == 0) || MTrackEvent::isKind (kind);
}

// Counts every child, while markerAt answers null for a child that is not a marker. A loop over
// both has to test each result.
int32 MMarkerTrackEvent::countMarkers () const
{
	MDataNode* node = getChildNode ();
	return node ? node->countChildren () : 0;
}

MMarkerEvent* MMarkerTrackEvent::markerAt (int32 index) const
{
	MDataNode* node = getChildNode ();
	return node ? asMarker (node->childAt (index)) : nullptr;
}

// toLocal is the inverse. Without a content node both return the value unchanged.
double MMarkerTrackEvent::toSeconds (double local) const
{
	MDataNode* node = getChildNode ();
	return node ? TTimeDomain::convert (node->getDomain (), secondsDomain, local) : local;
}

double MMarkerTrackEvent::toLocal (double seconds) const
{
	MDataNode* node = getChildNode ();
	return node ? TTimeDomain::convert (secondsDomain, node->getDomain (), seconds) : seconds;
}

namespace
{

// Shared by all tracks and null until an opener is set; showMarkerWindow then falls back to a
// window the host already knows.
MarkerWindowOpener markerWindowOpener = nullptr;

MRoot* rootOfTrack (MEvent* track)
{
	MRootLink* owner = track ? track->getNodeOwner () : nullptr;
	return owner ? FCast<MRoot> (owner->getRootEvent ()) : nullptr;
}

FUnknown* makeMarkerTrackComponent (FUnknown* context, FComponentDescription*, int64)
{
	MMarkerTrackEvent* track = createMarkerTrack (context);
	// FUnknown can be reached through more than one base, so the cast names the path through
	// MEvent, as the class records do.
	return track ? static_cast<FObject*> (static_cast<MEvent*> (track)) : nullptr;
}

} // namespace

ONE_TIME_STARTUP (registerMarkerTrackComponentHook, "MMarkerTrackEvent", 50)
{
	return registerMarkerTrackComponent ();
}

// Returns the former opener so that a caller can put it back later.
MarkerWindowOpener setMarkerWindowOpener (MarkerWindowOpener opener)
{
	MarkerWindowOpener before = markerWindowOpener;
	markerWindowOpener = opener;
	return before;
}

MMarkerTrackEvent* createMarkerTrack (FUnknown* context)
{
	FObject* object = nullptr;
	// The context must be an object that turns out to be a root; null and anything else give null.
	if (!context || context->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
		return nullptr;
	object->release (); // the caller keeps the root
	auto* root = FCast<MRoot> (object);
	if (!root)
		return nullptr;
	// The caller receives the new track with its creation reference. It is attached to the root
	// here but not inserted into a track list.
	auto* track = new MMarkerTrackEvent (getTranslatedLiteral ("Marker"));
	track->attachToRoot (root);
	return track;
}

bool registerMarkerTrackComponent ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!registry)
		return false;
	// Removing an entry with this ID first lets the registration run again without leaving two.
	registry->removeById (reinterpret_cast<const char*> (kMarkerTrackComponentId.toTUID ()));
	return registry->registerClass ("Track Class", "Marker", 0x7fffffff, makeMarkerTrackComponent,
	                                reinterpret_cast<const char*> (kMarkerTrackComponentId.toTUID ()));
}

// Compares instead of subtracting: a difference of 0.2 turned into an integer would be 0 and read
// as equal.
int32 compareEventStarts (const MEvent* a, const MEvent* b)
{
	const double x = a->getStart ();
	const double y = b->getStart ();
	return x == y ? 0 : (x > y ? 1 : -1);
}

// Takes the two ends in either order: 5 and 2 give start 2 and length 3, so the length does not
// come out negative.
void setEventRange (MEvent* event, double a, double b)
{
	event->setStart (a < b ? a : b);
	event->setLength (a < b ? b - a : a - b);
}

// Adds to the macro the commands that restate each child in the new domain; the times themselves
// change when the macro is run. False means that there is no list node or no macro.
bool MMarkerTrackEvent::changeTimeDomain (MContext* context, MMacroCommand* macro, const TTimeDomain& domain,
                                          CmContainer* affected)
{
	auto* list = FCast<MListNode> (getChildNode ());
	if (!list || !macro)
		return false;
	const TTimeDomain& current = list->getDomain ();
	// The same type and period need no commands, so this counts as done with the macro untouched.
	if (current.getType () == domain.getType () && current.getPeriod () == domain.getPeriod ())
		return true;
	if (affected)
		affected->add (list);
	// Two contexts are needed: inTrack reads global times in the present domain, and switched, a
	// copy of it, turns them into the new one.
	auto inTrack = IPtr<MContext>::adopt (context ? new MContext (context, this) : new MContext (this));
	auto switched = IPtr<MContext>::adopt (new MContext (*inTrack));
	switched->setDomain (domain);
	for (int32 i = 0; i < list->countChildren (); i++)
	{
		MEvent* child = list->childAt (i);
		if (!child)
			continue;
		const double globalStart = inTrack->getGlobalStart (child);
		const double start = switched->toLocalTime (globalStart);
		double length = child->getLength ();
		if (!child->isZeroLength ())
		{
			// The end keeps its real time too: the length counts from the new start.
			const double globalLength = inTrack->toGlobalLength (child, length);
			// The end is converted and the start subtracted because a length in beats depends on
			// where it lies. Take quarter notes at 120 per minute up to 2 s and 60 after: a marker
			// from 1 s to 3 s starts at 2 and ends at 5, so its length is 3. Converting its 2 s
			// from time zero would give 4.
			length = switched->toLocalTime (globalStart + globalLength) - start;
		}
		macro->addCommand (new MSizeCommand (child, list, 0, start, length, child->getOffset (), -1.));
	}
	// The switch is one more command in the same macro, so times and domain change together.
	macro->addCommand (new MNodeDomainCommand (list, domain));
	return true;
}

void MMarkerTrackEvent::showMarkerWindow ()
{
	IHostBehaviour* host = hostBehaviour ();
	MRoot* root = rootOfTrack (this);
	if (!host || !root)
		return;
	FUnknown* active = root->getMarkerTrackInterface ();
	if (markerWindowOpener)
	{
		// The window shows the active track; it follows when this one becomes
		// active. The opener also shows a window its close box hid (bringing
		// that one to the front left it unseen).
		auto* shown = FCast<MMarkerTrackEvent> (root->getMarkerTrack ());
		markerWindowOpener (shown ? shown : this, root->getProjectWindow ());
	}
	else if (CmObject* window = active ? host->findWindowShowing (active) : nullptr)
		host->bringWindowToFront (window);
	// Reached even when no window could be shown: given a host and a root, the call makes this the
	// active track.
	if (root->getMarkerTrack () != this)
		root->setMarkerTrack (this);
}

int32 MMarkerTrackEvent::countPositionMarkers ()
{
	int32 count = 0;
	forEachMarker (this, [&] (MMarkerEvent* marker) {
		count += isPositionMarker (marker) ? 1 : 0;
		return true;
	});
	return count;
}

int32 MMarkerTrackEvent::countCycleMarkers ()
{
	int32 count = 0;
	forEachMarker (this, [&] (MMarkerEvent* marker) {
		count += isCycleMarker (marker) ? 1 : 0;
		return true;
	});
	return count;
}

// Moves the position marker with this ID or inserts one. The answer is 1 for an insertion and 0
// for a move, a locked marker or a track without content.
int32 MMarkerTrackEvent::setPositionMarker (int32 id, double seconds)
{
	MDataNode* node = getChildNode ();
	if (!node)
		return 0;
	const double local = toLocal (seconds);
	// A negative ID asks for the next free one. With markers 1 and 2 present, -1 inserts marker 3,
	// 5 inserts marker 5, and 2 goes on to the move below.
	if (id < 0 || isPositionIdFree (this, id))
	{
		// The insertion takes over the new marker.
		auto command = IPtr<MInsertCommand>::adopt (
		    new MInsertCommand (new MMarkerEvent (local, u"", id < 0 ? nextFreePositionId (this) : id), node));
		command->submit (getTranslatedLiteral ("Insert Marker"), MCommandSupport::rootOf (node));
		return 1;
	}
	MMarkerEvent* marker = findPositionMarkerById (this, id);
	// A locked marker keeps its place.
	if (!canMoveMarker (marker))
		return 0;
	auto command = IPtr<MMoveInsideCommand>::adopt (
	    new MMoveInsideCommand (marker, node, marker->getPriority (), marker->getVertical (), local));
	command->submit (getTranslatedLiteral ("Move Events"), MCommandSupport::rootOf (node));
	return 0;
}

// seconds is written only when the marker exists, so a caller's value survives a false answer.
// getCycleMarkerRange treats its two times alike.
bool MMarkerTrackEvent::getPositionMarkerTime (int32 id, double& seconds)
{
	MMarkerEvent* marker = findPositionMarkerById (this, id);
	if (!marker)
		return false;
	seconds = toSeconds (marker->getStart ());
	return true;
}

bool MMarkerTrackEvent::getCycleMarkerRange (int32 id, double& start, double& end)
{
	MMarkerEvent* marker = findCycleMarkerById (this, id);
	if (!marker)
		return false;
	start = toSeconds (marker->getStart ());
	// The end is converted as a position of its own, since a length outside the seconds domain has
	// no fixed duration.
	end = toSeconds (marker->getStart () + marker->getLength ());
	return true;
}

// seconds is both the starting point and the result, and stays as it was when nothing is found.
// Both ends of a cycle marker count as stops.
bool MMarkerTrackEvent::findAdjacentMarkerTime (bool backwards, double& seconds)
{
	const double b = toLocal (seconds);
	bool found = false;
	double best = 0;
	auto consider = [&] (double candidate) {
		// A marker at the starting point itself is skipped, so repeated calls move on instead of
		// returning the same time. The tolerance is in the node's own units.
		if (std::fabs (candidate - b) <= 1e-4)
			return;
		// Keeps the nearest candidate on the wanted side. Going forward from 2 past 5, 1 and 3, it
		// takes 5, ignores 1 and replaces 5 with 3. Cycle ends come in no sorted order, so the
		// walk cannot stop early.
		if (backwards ? candidate < b && (!found || candidate > best) : candidate > b && (!found || candidate < best))
		{
			best = candidate;
			found = true;
		}
	};
	forEachMarker (this, [&] (MMarkerEvent* marker) {
		consider (marker->getStart ());
		if (isCycleMarker (marker))
			consider (marker->getStart () + marker->getLength ());
		return true;
	});
	if (found)
		seconds = toSeconds (best);
	return found;
}

FUnknown* MMarkerTrackEvent::findCycleMarker (double startSeconds, double endSeconds)
{
	const double start = toLocal (startSeconds);
	// The length is the difference of the converted ends, in the units in which the markers keep
	// theirs. Start and length must each match within 1e-5, and the first match is returned
	// without an added reference.
	const double length = toLocal (endSeconds) - start;
	MMarkerEvent* found = nullptr;
	forEachMarker (this, [&] (MMarkerEvent* marker) {
		if (isCycleMarker (marker) && std::fabs (marker->getStart () - start) <= 1e-5 &&
		    std::fabs (marker->getLength () - length) <= 1e-5)
			found = marker;
		return found == nullptr;
	});
	return found ? static_cast<FObject*> (found) : nullptr;
}

// ---- IDs ----

int32 nextFreePositionId (MMarkerTrackEvent* track)
{
	return nextFreeId (track, false);
}

int32 nextFreeCycleId (MMarkerTrackEvent* track)
{
	return nextFreeId (track, true);
}

// The marker itself is skipped, so the question works whether or not it is already in the track.
// No marker at all counts as unique.
bool isIdUnique (MMarkerTrackEvent* track, MMarkerEvent* marker)
{
	if (!marker)
		return true;
	bool unique = true;
	forEachMarker (track, [&] (MMarkerEvent* other) {
		// By kind, as freedom is: an older cycle event counts as a position marker.
		if (other != marker && isCycleMarker (other) == isCycleMarker (marker) && other->getId () == marker->getId ())
			unique = false;
		return unique;
	});
	return unique;
}

// Both the general permission to move and the position lock are asked; a null marker cannot be
// moved.
bool canMoveMarker (MEvent* marker)
{
	return marker && marker->canMove () && !marker->hasPositionLock ();
}

MMarkerEvent* findPositionMarkerById (MMarkerTrackEvent* track, int32 id)
{
	return findById (track, id, false);
}

MMarkerEvent* findCycleMarkerById (MMarkerTrackEvent* track, int32 id)
{
	return findById (track, id, true);
}

bool isPositionIdFree (MMarkerTrackEvent* track, int32 id)
{
	return findById (track, id, false) == nullptr;
}

bool isCycleIdFree (MMarkerTrackEvent* track, int32 id)
{
	return findById (track, id, true) == nullptr;
}

bool reassignPositionMarkerIds (MMarkerTrackEvent* track)
{
	return reassign (track, false, "Reassign Position Marker IDs");
}

bool reassignCycleMarkerIds (MMarkerTrackEvent* track)
{
	return reassign (track, true, "Reassign Cycle Marker IDs");
}

// ---- MMarkerIdCommand ----

MMarkerIdCommand::MMarkerIdCommand (MMarkerEvent* marker, MMarkerTrackEvent* track, int32 id,
                                    MMarkerTrackEvent* otherTrack)
    : marker (IPtr<MMarkerEvent>::share (marker)), track (IPtr<MMarkerTrackEvent>::share (track)),
      otherTrack (IPtr<MMarkerTrackEvent>::share (otherTrack)), id (id),
      isCycle (marker && marker->isTypeOf (MRangeMarkerEvent::kFClassName, true))
{
}

// Gives the marker the wanted ID and remembers the old one, so a second run reverses the first. If
// the marker has 1 and wants 3, which another holds, they swap and id becomes 1; the next run
// finds 1 with the other marker and swaps back.
bool MMarkerIdCommand::exchange ()
{
	MDataNode* node = contentOf (track.get ());
	if (!marker || !node)
		return false;
	const int32 old = marker->getId ();
	const bool free = isCycle ? isCycleIdFree (track.get (), id) : isPositionIdFree (track.get (), id);
	if (free)
	{
		// The write accessor is taken only after the lookups, which open read accessors on the
		// same node, and is held while the ID is stored and the change announced.
		IPtr<MAccessor> accessor = writeAccessorOf (node);
		marker->storeId (id);
		node->childChanged (marker.get (), true);
	}
	else
	{
		MMarkerEvent* holder = isCycle ? findCycleMarkerById (track.get (), id) : findPositionMarkerById (track.get (), id);
		// A holder that cannot move also keeps its ID. The exchange fails here before anything is
		// stored, so id still names the wanted value.
		if (!holder || !holder->canMove ())
			return false;
		IPtr<MAccessor> accessor = writeAccessorOf (node);
		holder->storeId (old);
		marker->storeId (id);
		node->childChanged (holder, true);
		node->childChanged (marker.get (), true);
	}
	id = old;
	// After a move between tracks the next run is checked against the other track, because the
	// remembered ID belongs there.
	if (otherTrack)
		track = otherTrack;
	return true;
}

void MMarkerIdCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	// Reports the content of the track the command works against at present, which is the other
	// track once an exchange has switched to it.
	addAffected (nodes, events, contentOf (track.get ()), marker.get ());
}

#undef DEFINE_MARKER_CLASS
