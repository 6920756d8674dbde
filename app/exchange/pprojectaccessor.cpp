/*
 * Gives an import or export filter its working view of one project: setup values, pool media,
 * tracks, the tempo and signature maps, and event or segment lists. Objects go out as opaque
 * handles that a table of shared references keeps alive, and a call that takes a handle looks it
 * up there before using the object. A run lasts from construction to finish; after it the root,
 * the pool and the handles resolve to null and calls answer with a failure code. Setup setters
 * change the project's setup record first and then push it with applySetup. Importing into an
 * existing project changes the rules: several setup writes are accepted without effect, and track
 * counts and indices leave out the tracks that were there before.
 */
#include "app/exchange/pprojectaccessor.h"

#include "app/exchange/accessortime.h"
#include "app/exchange/exchangetext.h"
#include "app/exchange/pdataaccessor.h"
#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudiocollector.h"
#include "audio/events/maudioevent.h"
#include "audioformats/files/audiofile.h"
#include "audio/streams/aprocessingstreams.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "audioformats/streams/audiocluster.h"
#include "audio/tracks/maudiotrack.h"
#include "mixer/kpxaudiochannel.h"
#include "components/applicationservices.h"
#include "components/fattributevalue.h"
#include "core/queryface.h"
#include "devices/ports/pdevicenode.h"
#include "editors/markers/pmarkertracksource.h"
#include "model/commands/mcommand.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/data/meditmethods.h"
#include "model/root/mroot.h"
#include "model/root/mrootservices.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/msignaturetrack.h"
#include "model/tempo/mtempotrack.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mtracklist.h"
#include "objects/cmarray.h"
#include "pool/ppool.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "values/uvalue.h"

#include <algorithm>
#include <cmath>

namespace {

// The accessor of the run in progress, borrowed. The first accessor built takes the slot and its
// finish empties it.
PProjectAccessor* projectAccessorCurrent = nullptr;

/** Shells of finished runs, kept so that a late call reaches live memory. */
std::vector<std::unique_ptr<PProjectAccessor>>& projectAccessorRetired ()
{
	// A function-local static is built on first use, so no initialization order between source
	// files matters. The code here adds shells but does not take them out again.
	static std::vector<std::unique_ptr<PProjectAccessor>> retired;
	return retired;
}

// Answers false for a null path, so callers can pass a path they did not find and handle both
// failures in one place.
bool projectAccessorPathText (FPath* path, String& out)
{
	return path && path->getFullPath (out);
}

} // namespace

// Takes its own reference on the document, which finish or abandon gives back. The two parameter
// blocks are borrowed and must outlive the run; finish forgets them.
PProjectAccessor::PProjectAccessor (PArrangement* document, PExportParameters* exportParameters,
                                    PImportParameters* importParameters)
: exportParameters (exportParameters), importParameters (importParameters), document (document)
{
	if (document)
		document->addRef ();
	// An accessor built while another run is current leaves that run in place, and finish clears
	// the slot only for the accessor that holds it.
	if (!projectAccessorCurrent)
		projectAccessorCurrent = this;
	// Remembers how many tracks of each kind 0 to 4 the project had before the filter adds its
	// own. countTracks and getTrack subtract these numbers, so the filter sees new tracks from
	// index 0. The count uses the same list as those calls and thus skips excluded tracks too.
	if (importParameters && importParameters->intoExistingProject)
		for (int32 kind = 0; kind < 5; kind++)
		{
			std::vector<MEvent*> tracks;
			collectTracksOfKind (kind, tracks);
			importParameters->existingTrackCounts[kind] = int32 (tracks.size ());
		}
}

PProjectAccessor::~PProjectAccessor ()
{
	// finish returns at once on a second call, so an accessor that retire has already finished
	// goes through here without effect.
	finish ();
}

// Only access 2 means writing; each other value, unknown ones included, opens the list for
// reading.
uint32 PProjectAccessor::listMode (int32 access)
{
	// Reading takes no lock: the main thread, which runs the filter, is the
	// model's only writer, so a shared lock would guard against nothing and
	// would make the run's next edit wait for itself forever (a shared lock
	// is never upgraded). Writing holds the lock, which its own edits re-enter.
	return access == 2 ? MAccessor::kWrite : MAccessor::kUnlocked;
}

PProjectAccessor* PProjectAccessor::current ()
{
	return projectAccessorCurrent;
}

// Ends the run: cuts off everything the filter may still hold, then gives back the root context
// and the document. The object itself stays usable as an empty shell that refuses calls.
void PProjectAccessor::finish ()
{
	if (finished)
		return;
	// Set before the teardown, so a call that arrives during it already finds no root and no
	// handles. The loop below ends because detached accessors leave the list, which is what
	// leaveDataAccessor is for.
	finished = true;
	if (projectAccessorCurrent == this)
		projectAccessorCurrent = nullptr;
	// Data accessors the filter kept are detached, never freed under it.
	while (!dataAccessors.empty ())
		dataAccessors.back ()->detach ();
	// Drops the table's references while the document is still held. An object that nothing but
	// the table kept alive goes away here.
	handles.clear ();
	markedByFilter.clear ();
	// Asks the document directly, because getRoot answers null once finished is set. After abandon
	// there is no document and the numbering is skipped.
	if (MRoot* root = document ? document->getRoot () : nullptr)
		root->numberTracks ();
	// The parameters go with the run; a late call must not reach them.
	exportParameters = nullptr;
	importParameters = nullptr;
	if (rootContext)
	{
		rootContext->release ();
		rootContext = nullptr;
	}
	// Clearing the pointer with the release keeps the constructor's one reference from being given
	// back twice, whichever of finish and abandon comes first.
	if (document)
	{
		document->release ();
		document = nullptr;
	}
}

// Finishes the accessor before storing it, so the shell kept in the list holds no document,
// context or parameters. A null accessor is ignored.
void PProjectAccessor::retire (std::unique_ptr<PProjectAccessor> accessor)
{
	if (!accessor)
		return;
	accessor->finish ();
	projectAccessorRetired ().push_back (std::move (accessor));
}

// Gives back the document early and does nothing else: tracks are not renumbered and accessors are
// not detached. A later finish finds no document and does the rest.
void PProjectAccessor::abandon ()
{
	if (document)
	{
		document->release ();
		document = nullptr;
	}
}

// ---- handles ----

void* PProjectAccessor::hand (CmObject* object)
{
	// The handle is the object's address. The table holds one reference per object however often
	// it is handed out, so the same object yields the same handle throughout the run and the
	// filter can compare handles.
	if (!object || finished)
		return nullptr;
	void* handle = object;
	if (handles.find (handle) == handles.end ())
		handles.emplace (handle, sharePtr (object));
	return handle;
}

// Looks the handle up as a mere key and does not read through it. A pointer that was not handed
// out, or one from an ended run, gives null.
CmObject* PProjectAccessor::resolve (void* handle) const
{
	if (!handle || finished)
		return nullptr;
	auto found = handles.find (handle);
	return found == handles.end () ? nullptr : found->second.get ();
}

// Keeps a bare pointer so that finish can detach the accessor; an accessor that goes earlier must
// call leaveDataAccessor.
void PProjectAccessor::enterDataAccessor (PDataAccessor* accessor)
{
	dataAccessors.push_back (accessor);
}

void PProjectAccessor::leaveDataAccessor (PDataAccessor* accessor)
{
	// An accessor that is not in the list is ignored, so leaving twice does no harm.
	auto found = std::find (dataAccessors.begin (), dataAccessors.end (), accessor);
	if (found != dataAccessors.end ())
		dataAccessors.erase (found);
}

// The common gate of the run: a root that is not null also proves that the document is there and
// the run is live. Methods that checked it use the document without a further test.
MRoot* PProjectAccessor::getRoot () const
{
	return document && !finished ? document->getRoot () : nullptr;
}

PPool* PProjectAccessor::getPool () const
{
	MRoot* root = getRoot ();
	return root ? FCast<PPool> (root->getPoolObject ()) : nullptr;
}

bool PProjectAccessor::importingIntoExisting () const
{
	return importParameters && importParameters->intoExistingProject;
}

// Made on first use and kept until finish releases it. Callers borrow the pointer and must not
// release it; it is null when there is no root.
MEditContext* PProjectAccessor::getRootContext ()
{
	if (!rootContext)
		if (MRoot* root = getRoot ())
			rootContext = new MEditContext (root);
	return rootContext;
}

bool PProjectAccessor::applySetup ()
{
	return document && document->applySetup ();
}

// The record is input and output: its kind and rate say in which unit the answer is wanted, and
// the value is filled in.
void PProjectAccessor::fillRecord (const TTime& time, Exchange::AccessorTime* record)
{
	// Kind 4 counts ticks, and its rate is the ticks per quarter. A rate that is zero, negative or
	// not finite is replaced by 480, the resolution the tempo calls below also convert to and
	// from.
	if (record->kind == 4 && !(std::isfinite (record->rate) && record->rate > 0))
		record->rate = 480.;
	AccessorTimes::fromTime (time, *record, getRoot ());
	// Scales seconds (kind 0) alone, and just for exports that ask for it: 10 s with a pull factor
	// of 1.001 is reported as 10.01 s.
	if (exportParameters && exportParameters->applyPullFactor && record->kind == 0 && document)
		if (PArrangeSetup* setup = document->getArrangeSetup ())
			record->value *= setup->pullFactor;
}

tresult PProjectAccessor::queryInterface (const TUID iid, void** obj)
{
	if (!obj)
		return kInvalidArgument;
	// The accessor answers for its own interfaces itself, each through the same pointer. Any other
	// request goes to the project root, so the filter can reach the root's interfaces; without a
	// live root the answer is kNoInterface.
	if (FUnknown::iid.equals (iid) || IProjectAccessor::iid.equals (iid) || IProjectAccessor2::iid.equals (iid) ||
	    IProjectAccessor3::iid.equals (iid))
	{
		*obj = static_cast<IProjectAccessor3*> (this);
		return kResultOk;
	}
	if (MRoot* root = getRoot ())
		return root->queryInterface (iid, obj);
	*obj = nullptr;
	return kNoInterface;
}

double PProjectAccessor::getPullFactor () const
{
	// Without a setup or after the run the factor is 1, which changes nothing when multiplied in.
	PArrangeSetup* setup = document && !finished ? document->getArrangeSetup () : nullptr;
	return setup ? setup->pullFactor : 1.0;
}

// ---- setup ----

bool PProjectAccessor::splitSampleRate (double rate, double& base, double& pull)
{
	// Nominal rates and the pull factors tried on each of them. The first product that fits wins.
	static constexpr double kBases[] = {32000, 44100, 48000, 88200, 96000, 192000};
	static constexpr double kPulls[] = {1.0427083333333333, 1.0416666666666667, 1.0406260406260408,
	                                    1.001,              1.0,                0.999000999000999,
	                                    0.96096,            0.96,               0.959040959040959};
	if (!std::isfinite (rate))
		return false;
	// The tolerance of 1 Hz accepts rounded rates. For 47952 the products of 32000 and 44100 stay
	// below about 45984, then 48000 * 0.999000999 gives 47952.05, so the result is base 48000 and
	// pull 0.999000999. Without a match base and pull are left as they were.
	for (double b : kBases)
		for (double p : kPulls)
			if (b * p == rate || std::fabs (b * p - rate) < 1.0)
			{
				base = b;
				pull = p;
				return true;
			}
	return false;
}

// For imports only. The rate is split into a nominal rate and a pull factor; a rate that no pair
// explains is refused before anything is changed.
tresult PProjectAccessor::setSampleRate (float rate)
{
	if (!live () || !importParameters)
		return kResultFalse;
	double base = 0, pull = 1;
	if (!splitSampleRate (rate, base, pull))
		return kResultFalse;
	// The import parameters take the rate in both cases, while the project's own setup follows
	// only when the project is new.
	importParameters->sampleRate = float (base);
	importParameters->pullFactor = pull;
	if (!importingIntoExisting () && document && document->getArrangeSetup ())
	{
		document->getArrangeSetup ()->sampleRate = float (base);
		document->getArrangeSetup ()->pullFactor = pull;
		applySetup ();
	}
	return kResultOk;
}

tresult PProjectAccessor::getSampleRate (float* rate)
{
	MRoot* root = getRoot ();
	// A null pointer is the caller's error and comes back as kInvalidArgument; a missing project
	// is kResultFalse.
	if (!rate || !root)
		return rate ? kResultFalse : kInvalidArgument;
	PArrangeSetup* setup = document->getArrangeSetup ();
	const double nominal = setup ? setup->sampleRate : 44100.;
	// Imports, and exports with the pull factor applied, get the setup's nominal rate; in that
	// export case fillRecord already scales the seconds. Other exports get the rate the root
	// reports.
	if (importParameters || (exportParameters && exportParameters->applyPullFactor))
		*rate = float (nominal);
	else
		*rate = float (root->getSampleRate ());
	return kResultOk;
}

tresult PProjectAccessor::setRecordBitDepth (int32 depth)
{
	// An existing project keeps its depth, and the answer is still kResultOk, so a filter does not
	// stop its import over it. This test comes first, so the depth is not checked in that case.
	if (importingIntoExisting ())
		return kResultOk;
	if (!live () || !document || !document->getArrangeSetup ())
		return kResultFalse;
	if (depth != 16 && depth != 24 && depth != 32)
		return kInvalidArgument;
	document->getArrangeSetup ()->sampleSize = depth;
	applySetup ();
	return kResultOk;
}

tresult PProjectAccessor::getRecordBitDepth (int32* depth)
{
	MRoot* root = getRoot ();
	if (!depth)
		return kInvalidArgument;
	if (!root)
		return kResultFalse;
	PArrangeSetup* setup = document->getArrangeSetup ();
	*depth = setup ? setup->sampleSize : 16;
	return kResultOk;
}

// Maps a whole-number rate to a frame type; 29 stands for 29.97. -1 marks a pair without a frame
// type, such as 25 with drop frames.
int32 PProjectAccessor::frameRateCodeOf (int32 fps, bool drop)
{
	switch (fps)
	{
		case 24: return drop ? -1 : TTimeDomain::kFrames24;
		case 25: return drop ? -1 : TTimeDomain::kFrames25;
		case 29: return drop ? TTimeDomain::kFrames2997Drop : TTimeDomain::kFrames2997;
		case 30: return drop ? TTimeDomain::kFrames30Drop : TTimeDomain::kFrames30;
		case 60: return drop ? -1 : TTimeDomain::kFrames60;
		default: return -1;
	}
}

tresult PProjectAccessor::setFrameRate (int32 fps, bool drop)
{
	if (importingIntoExisting ())
		return kResultOk;
	if (!live () || !document || !document->getArrangeSetup ())
		return kResultFalse;
	const int32 code = frameRateCodeOf (fps, drop);
	if (code < 0)
		return kInvalidArgument;
	document->getArrangeSetup ()->frameType = code;
	applySetup ();
	return kResultOk;
}

tresult PProjectAccessor::getFrameRate (int32* fps, bool* drop)
{
	if (!fps || !drop)
		return kInvalidArgument;
	if (!live () || !document || !document->getArrangeSetup ())
		return kResultFalse;
	*drop = false;
	// The reverse of frameRateCodeOf. The default takes 30 without drop frames and also the types
	// that have no whole-number code, such as 23.976; getFrameRateValue tells those apart.
	switch (document->getArrangeSetup ()->frameType)
	{
		case TTimeDomain::kFrames24: *fps = 24; break;
		case TTimeDomain::kFrames25: *fps = 25; break;
		case TTimeDomain::kFrames2997: *fps = 29; break;
		case TTimeDomain::kFrames2997Drop: *fps = 29, *drop = true; break;
		case TTimeDomain::kFrames30Drop: *fps = 30, *drop = true; break;
		case TTimeDomain::kFrames60: *fps = 60; break;
		default: *fps = 30; break;
	}
	return kResultOk;
}

tresult PProjectAccessor::setFrameRateValue (bool drop, float fps)
{
	if (importingIntoExisting ())
		return kResultOk;
	if (!live () || !document || !document->getArrangeSetup ())
		return kResultFalse;
	// The windows must not overlap, or the order of the table would decide. 23.976 reaches up to
	// 23.977 and 24 down to 23.99, so 23.98 fits neither and is refused, while 24000/1001 (about
	// 23.97602) is taken as 23.976.
	static constexpr struct
	{
		double rate, tolerance;
		int32 code, dropCode;
	} kRates[] = {{23.976, 0.001, TTimeDomain::kFrames23976, -1}, {24, 0.01, TTimeDomain::kFrames24, -1},
	              {24.975, 0.001, TTimeDomain::kFrames24975, -1}, {25, 0.01, TTimeDomain::kFrames25, -1},
	              {29.97, 0.01, TTimeDomain::kFrames2997, TTimeDomain::kFrames2997Drop},
	              {30, 0.01, TTimeDomain::kFrames30, TTimeDomain::kFrames30Drop},
	              {59.94, 0.01, TTimeDomain::kFrames5994, -1}, {60, 0.01, TTimeDomain::kFrames60, -1}};
	// The window test is false for a rate that is not a number, so such a rate runs through the
	// table and ends as kInvalidArgument.
	for (const auto& entry : kRates)
		if (std::fabs (double (fps) - entry.rate) <= entry.tolerance)
		{
			const int32 code = drop ? entry.dropCode : entry.code;
			// The rate is known but has no drop-frame type, for example 25 with drop set.
			if (code < 0)
				return kInvalidArgument;
			document->getArrangeSetup ()->frameType = code;
			applySetup ();
			return kResultOk;
		}
	return kInvalidArgument;
}

tresult PProjectAccessor::getFrameRateValue (float* fps, bool* drop)
{
	if (!fps || !drop)
		return kInvalidArgument;
	if (!live () || !document || !document->getArrangeSetup ())
		return kResultFalse;
	*drop = false;
	switch (document->getArrangeSetup ()->frameType)
	{
		case TTimeDomain::kFrames24: *fps = 24.f; break;
		case TTimeDomain::kFrames25: *fps = 25.f; break;
		case TTimeDomain::kFrames2997: *fps = 29.97f; break;
		case TTimeDomain::kFrames2997Drop: *fps = 29.97f, *drop = true; break;
		case TTimeDomain::kFrames30Drop: *fps = 30.f, *drop = true; break;
		case TTimeDomain::kFrames23976: *fps = 23.976f; break;
		case TTimeDomain::kFrames24975: *fps = 24.975f; break;
		case TTimeDomain::kFrames5994: *fps = 59.94f; break;
		case TTimeDomain::kFrames60: *fps = 60.f; break;
		default: *fps = 30.f; break;
	}
	return kResultOk;
}

tresult PProjectAccessor::setTimeDisplayFormat (int32 kind, double rate)
{
	if (importingIntoExisting ())
		return kResultOk;
	if (!live () || !document || !document->getArrangeSetup ())
		return kResultFalse;
	// A record with value 0, built only to have the kind and rate checked by the same rules as a
	// real time.
	Exchange::AccessorTime probe{0, rate, kind, 0};
	if (!AccessorTimes::isValid (&probe))
		return kInvalidArgument;
	// The setup stores just the type of the domain; the rate serves to choose it.
	document->getArrangeSetup ()->timeType = AccessorTimes::makeDomain (kind, rate, getRoot ()).getType ();
	applySetup ();
	return kResultOk;
}

// Sets the start of a new project outright. For an existing one the start can move to an earlier
// time but not to a later one, so material already placed stays inside the project.
tresult PProjectAccessor::setProjectStart (const Exchange::AccessorTime* record)
{
	MRoot* root = getRoot ();
	if (!root || !document->getArrangeSetup ())
		return kResultFalse;
	if (!AccessorTimes::isValid (record))
		return kInvalidArgument;
	PArrangeSetup& setup = *document->getArrangeSetup ();
	// Works on a copy, because the frame reinterpretation below changes the record and the
	// filter's own is const.
	Exchange::AccessorTime copy = *record;
	if (importingIntoExisting ())
	{
		AccessorTimes::reinterpretImportFrames (copy, importParameters->frameRateCode, root);
		const double wanted = AccessorTimes::toTime (copy, root).seconds ();
		const double now = setup.start.seconds ();
		// The length grows by the distance the start moves, so the end stays where it was. With
		// the start at 3600 s and 3590 s wanted, the start becomes 3590 s and the length gains 10
		// s. A wanted start at or after the present one changes nothing and still succeeds.
		if (now > wanted)
		{
			setup.start = TTime (secondsDomain, wanted);
			root->setLength (root->getLength () + (now - wanted));
			applySetup ();
		}
		return kResultOk;
	}
	TTime time = AccessorTimes::toTime (copy, root);
	// Stored in seconds whatever unit the record used, so a later tempo or frame-rate change does
	// not shift the start.
	setup.start = TTime (TTimeDomain::kSeconds, 1.0, time.seconds ());
	applySetup ();
	return kResultOk;
}

tresult PProjectAccessor::getProjectStart (Exchange::AccessorTime* record)
{
	if (!record)
		return kInvalidArgument;
	if (!live () || !document || !document->getArrangeSetup ())
		return kResultFalse;
	PArrangeSetup& setup = *document->getArrangeSetup ();
	// A range test on the frame types: it relies on the constants from kFrames2997 to
	// kFrames30Drop being consecutive.
	auto isVideoRate = [] (int32 t) { return t >= TTimeDomain::kFrames2997 && t <= TTimeDomain::kFrames30Drop; };
	if (importingIntoExisting () && record->kind >= 0)
	{
		const int32 asked = AccessorTimes::makeDomain (record->kind, record->rate, getRoot ()).getType ();
		// When the filter asks for one type of this range and the project runs at another, it gets
		// the frame count at the project's own type, not a converted one. A project at kFrames2997
		// asked for kFrames30Drop answers with the start counted in kFrames2997 frames.
		if (isVideoRate (asked) && isVideoRate (setup.frameType) && asked != setup.frameType)
		{
			record->value = setup.start.valueIn (TTimeDomain (setup.frameType, 0));
			return kResultOk;
		}
	}
	fillRecord (setup.start, record);
	return kResultOk;
}

tresult PProjectAccessor::setProjectLength (const Exchange::AccessorTime* record, bool growOnly)
{
	MRoot* root = getRoot ();
	if (!root)
		return kResultFalse;
	if (!AccessorTimes::isValid (record))
		return kInvalidArgument;
	TTime time = AccessorTimes::toTime (*record, root);
	const double seconds = time.seconds ();
	// Checked after the conversion, since a valid record can still give a negative or endless
	// time.
	if (!std::isfinite (seconds) || seconds < 0)
		return kInvalidArgument;
	// A shorter length is accepted and ignored when the project may only grow, so imported
	// material does not cut off what is already there.
	if ((growOnly || importingIntoExisting ()) && seconds < root->getLength ())
		return kResultOk;
	root->setLength (seconds);
	// The root takes the full length, while the setup's copy is capped at the last position an
	// event can have.
	if (PArrangeSetup* setup = document->getArrangeSetup ())
		setup->length = TTime (TTimeDomain::kSeconds, 1.0, std::min (seconds, MEvent::kMaxPosition));
	return kResultOk;
}

tresult PProjectAccessor::getProjectLength (Exchange::AccessorTime* record)
{
	if (!record)
		return kInvalidArgument;
	if (!live () || !document || !document->getArrangeSetup ())
		return kResultFalse;
	fillRecord (document->getArrangeSetup ()->length, record);
	return kResultOk;
}

tresult PProjectAccessor::getProjectName (char16* name)
{
	if (!name)
		return kInvalidArgument;
	// Emptied before anything can fail, so the filter reads an empty text and not old buffer
	// contents. The buffer must hold kTextUnits units.
	name[0] = 0;
	MRoot* root = getRoot ();
	if (!root)
		return kResultFalse;
	ExchangeText::copy16 (name, root->getNodeName (), Exchange::kTextUnits);
	return kResultOk;
}

tresult PProjectAccessor::setProjectName (const char16* name)
{
	if (importingIntoExisting ())
		return kResultOk;
	MRoot* root = getRoot ();
	if (!root)
		return kResultFalse;
	// The length scan is bounded, so a text without a terminator is refused and not read on
	// without end. A text of exactly kTextUnits units is refused too, as its terminator would not
	// fit.
	if (!name || ExchangeText::boundedLength16 (name, Exchange::kTextUnits) >= Exchange::kTextUnits)
		return kInvalidArgument;
	return root->setNodeName (name) ? kResultOk : kResultFalse;
}

// ---- media ----

namespace {

// Kind 1 selects audio clips and 2 video clips; any other kind lets each medium through. The
// medium must not be null.
bool projectAccessorMediumOfKind (PMediaDescriptor* medium, int32 kind)
{
	if (kind == 1)
		return FCast<PAudioClip> (medium) != nullptr;
	if (kind == 2)
		return medium->isTypeOf ("PVideoClip");
	return true;
}

} // namespace

// Null also for a handle that is valid but names something else, such as a bare audio stream.
PMediaDescriptor* PProjectAccessor::mediumOf (void* handle) const
{
	return resolveAs<PMediaDescriptor> (handle);
}

tresult PProjectAccessor::countMedia (int32 kind, int32* count)
{
	if (!count)
		return kInvalidArgument;
	*count = 0;
	PPool* pool = getPool ();
	if (!pool)
		return kResultFalse;
	std::vector<PMediaDescriptor*> media;
	pool->collectMedia (media);
	*count = int32 (std::count_if (media.begin (), media.end (),
	                               [kind] (PMediaDescriptor* m) { return projectAccessorMediumOfKind (m, kind); }));
	return kResultOk;
}

tresult PProjectAccessor::addMediumFromFile (int32 kind, const char16* text, void** medium)
{
	if (!medium)
		return kInvalidArgument;
	*medium = nullptr;
	PPool* pool = getPool ();
	if (!pool)
		return kResultFalse;
	if (!text || !text[0] || ExchangeText::boundedLength16 (text, Exchange::kTextUnits) >= Exchange::kTextUnits)
		return kInvalidArgument;
	auto path = adoptPtr (new FNPath (text, FPath::kFile));
	std::vector<PMediaDescriptor*> media;
	pool->collectMedia (media);
	// The pool is to hold a file once. If it is there already, a new project refuses the call,
	// while an import into an existing project gets the medium that is there and can go on with
	// it.
	for (PMediaDescriptor* m : media)
		if (FPath* content = m->getContentPath (0); content && content->isEqual (path.get ()))
		{
			if (!importingIntoExisting ())
				return kResultFalse;
			*medium = hand (m);
			return kResultOk;
		}
	// Kind 1 becomes an audio clip; other kinds, video included, become a plain descriptor here.
	IPtr<PMediaDescriptor> made;
	if (kind == 1)
		made = adoptPtr<PMediaDescriptor> (new PAudioClip (path.get ()));
	else
		made = adoptPtr (new PMediaDescriptor (path.get ()));
	// The handle is made from what the pool returns, not from the object built above, because the
	// pool decides which medium it keeps.
	PMediaDescriptor* kept = pool->addMedium (made.get ());
	if (!kept)
		return kResultFalse;
	*medium = hand (kept);
	return kResultOk;
}

tresult PProjectAccessor::getMedium (int32 kind, int32 index, void** medium)
{
	if (!medium)
		return kInvalidArgument;
	*medium = nullptr;
	PPool* pool = getPool ();
	if (!pool || index < 0)
		return kResultFalse;
	std::vector<PMediaDescriptor*> media;
	pool->collectMedia (media);
	// The index is counted down only for media of the right kind, as && skips the second test
	// otherwise. With a video and clips A and B in the pool, kind 1 and index 1 pass the video, go
	// from 1 to 0 at A and match at B.
	for (PMediaDescriptor* m : media)
		if (projectAccessorMediumOfKind (m, kind) && index-- == 0)
		{
			*medium = hand (m);
			return kResultOk;
		}
	return kResultFalse;
}

// Compares the path as addMediumFromFile does but adds nothing when the file is not found.
tresult PProjectAccessor::findMedium (const char16* text, void** medium)
{
	if (!medium)
		return kInvalidArgument;
	*medium = nullptr;
	PPool* pool = getPool ();
	if (!pool || !text || ExchangeText::boundedLength16 (text, Exchange::kTextUnits) >= Exchange::kTextUnits)
		return kResultFalse;
	auto path = adoptPtr (new FNPath (text, FPath::kFile));
	std::vector<PMediaDescriptor*> media;
	pool->collectMedia (media);
	for (PMediaDescriptor* m : media)
		if (FPath* content = m->getContentPath (0); content && content->isEqual (path.get ()))
		{
			*medium = hand (m);
			return kResultOk;
		}
	return kResultFalse;
}

tresult PProjectAccessor::addMedium (void* handle)
{
	PMediaDescriptor* medium = mediumOf (handle);
	PPool* pool = getPool ();
	if (!medium || !pool)
		return kResultFalse;
	// Succeeds only if the pool took this very object; if it answers with another medium or none,
	// the call fails.
	return pool->addMedium (medium) == medium ? kResultOk : kResultFalse;
}

tresult PProjectAccessor::removeMedium (void* handle)
{
	PMediaDescriptor* medium = mediumOf (handle);
	PPool* pool = getPool ();
	if (!medium || !pool)
		return kResultFalse;
	return pool->removeMediumNode (medium) ? kResultOk : kResultFalse;
}

tresult PProjectAccessor::getMediumKind (void* handle, int32* kind)
{
	if (!kind)
		return kInvalidArgument;
	*kind = 0;
	CmObject* object = resolve (handle);
	if (!object)
		return kResultFalse;
	// Handles may name bare streams as well as media. Processing streams are tested first: one
	// that is also an AudioStream would otherwise be reported as kind 1.
	if (FCast<AudioProcessingStreamBase> (object))
		*kind = 3;
	else if (FCast<PAudioClip> (object) || FCast<AudioStream> (object))
		*kind = 1;
	else if (object->isTypeOf ("PVideoClip"))
		*kind = 2;
	return kResultOk;
}

tresult PProjectAccessor::getMediumPath (void* handle, char16* text)
{
	if (!text)
		return kInvalidArgument;
	text[0] = 0;
	CmObject* object = resolve (handle);
	FPath* path = nullptr;
	if (auto* medium = FCast<PMediaDescriptor> (object))
		path = medium->getContentPath (0);
	else if (auto* stream = FCast<AudioStream> (object))
		path = stream->getStreamPath ();
	String full;
	if (!projectAccessorPathText (path, full))
		return kResultFalse;
	if (exportParameters && exportParameters->mediaMode == PExportParameters::kReferenceMedia &&
	    exportParameters->mediaFolder)
	{
		// With referenced media, a file of the same name in the media folder takes the place of
		// the original path. If no such file exists there, the original path is kept, so the
		// filter does not get the path of a missing file.
		FNPath there (path->getName (), *exportParameters->mediaFolder, FPath::kFile);
		String candidate;
		if (FNFileSystem::instance ().fileExists (there) && there.getFullPath (candidate))
			full = candidate;
	}
	ExchangeText::copy16 (text, full.text16 (), Exchange::kTextUnits);
	return kResultOk;
}

tresult PProjectAccessor::setMediumPath (void* handle, const char16* text)
{
	PMediaDescriptor* medium = mediumOf (handle);
	if (!medium)
		return kResultFalse;
	if (!text || !text[0] || ExchangeText::boundedLength16 (text, Exchange::kTextUnits) >= Exchange::kTextUnits)
		return kInvalidArgument;
	auto path = adoptPtr (new FNPath (text, FPath::kFile));
	medium->setContent (path.get (), 0);
	return kResultOk;
}

tresult PProjectAccessor::getMediumName (void* handle, char16* name)
{
	if (!name)
		return kInvalidArgument;
	name[0] = 0;
	CmObject* object = resolve (handle);
	if (auto* medium = FCast<PMediaDescriptor> (object))
	{
		ExchangeText::copy16 (name, medium->getNameText (), Exchange::kTextUnits);
		return kResultOk;
	}
	// A stream has no name of its own, so its file name without the extension stands in; a stream
	// without a path has no name and the call fails.
	if (auto* stream = FCast<AudioStream> (object); stream && stream->getStreamPath ())
	{
		String plain;
		stream->getStreamPath ()->getNameWithoutExtension (plain, false);
		ExchangeText::copy16 (name, plain.text16 (), Exchange::kTextUnits);
		return kResultOk;
	}
	return kResultFalse;
}

namespace {

// Brings both kinds of audio handle to one stream: a clip gives its cluster, a stream itself. For
// other objects the result is null, which the callers report as kResultFalse.
AudioStream* projectAccessorStreamOf (CmObject* object)
{
	if (auto* clip = FCast<PAudioClip> (object))
		return clip->getCluster ();
	return FCast<AudioStream> (object);
}

} // namespace

tresult PProjectAccessor::getMediumChannelCount (void* handle, int32* count)
{
	if (!count)
		return kInvalidArgument;
	*count = 0;
	AudioStream* stream = projectAccessorStreamOf (resolve (handle));
	if (!stream)
		return kResultFalse;
	*count = stream->getChannelCount ();
	return kResultOk;
}

tresult PProjectAccessor::getMediumSampleRate (void* handle, float* rate)
{
	if (!rate)
		return kInvalidArgument;
	AudioStream* stream = projectAccessorStreamOf (resolve (handle));
	if (!stream)
		return kResultFalse;
	*rate = stream->getSampleRate ();
	return kResultOk;
}

tresult PProjectAccessor::getMediumSampleSize (void* handle, int32* size)
{
	if (!size)
		return kInvalidArgument;
	AudioStream* stream = projectAccessorStreamOf (resolve (handle));
	if (!stream)
		return kResultFalse;
	*size = stream->getSampleSize ();
	return kResultOk;
}

tresult PProjectAccessor::getAudioFolder (char16* text)
{
	if (!text)
		return kInvalidArgument;
	text[0] = 0;
	PPool* pool = getPool ();
	// The folder comes with a reference that belongs to the caller, hence the adoption.
	IPtr<FNPath> folder = pool ? adoptPtr (pool->getAudioFolder ()) : IPtr<FNPath> ();
	String full;
	if (!projectAccessorPathText (folder.get (), full))
		return kResultFalse;
	ExchangeText::copy16 (text, full.text16 (), Exchange::kTextUnits);
	return kResultOk;
}

tresult PProjectAccessor::markMediumCreated (void* handle)
{
	PMediaDescriptor* medium = mediumOf (handle);
	if (!medium)
		return kResultFalse;
	// Must be tested before markCreated sets the flag. Only a mark that is new with this call is
	// noted, so that mayDeleteFile can tell the filter's mark from one the program had set.
	if (!(medium->getDescriptorFlags () & PMediaDescriptor::kCreated))
		markedByFilter.insert (medium);
	medium->markCreated ();
	return kResultOk;
}

tresult PProjectAccessor::isMediumOnline (void* handle)
{
	CmObject* object = resolve (handle);
	if (auto* medium = FCast<PMediaDescriptor> (object))
		return medium->isOnline () ? kResultOk : kResultFalse;
	// A stream has no online state to ask for; it counts as online if it can be opened.
	if (auto* stream = FCast<AudioStream> (object))
		return stream->open () ? kResultOk : kResultFalse;
	return kResultFalse;
}

// Two separate grounds allow the deletion. Once the filter has newly marked a medium, the flags no
// longer count for it, not even kRecorded, and the place of the file decides.
bool PProjectAccessor::mayDeleteFile (PMediaDescriptor* medium) const
{
	// A filter may erase only what belongs to this project: files the
	// program recorded or created (a mark the filter set itself does not
	// count), or files inside the project's working folder.
	if ((medium->getDescriptorFlags () & (PMediaDescriptor::kRecorded | PMediaDescriptor::kCreated)) &&
	    markedByFilter.count (medium) == 0)
		return true;
	// Without a pool, a working folder or a file path the answer is no.
	PPool* pool = getPool ();
	FNPath* work = pool ? pool->getWorkingDirectory () : nullptr;
	FPath* file = medium->getContentPath (0);
	return work && file && file->isInside (*work);
}

tresult PProjectAccessor::deleteMedium (void* handle)
{
	PMediaDescriptor* medium = mediumOf (handle);
	PPool* pool = getPool ();
	// A handle stays valid after its medium was taken out of the pool, so membership is checked
	// anew. A medium the pool no longer lists is not deleted.
	if (!medium || !pool || pool->findMediumEntry (medium) == nullptr)
		return kResultFalse;
	if (!mayDeleteFile (medium))
		return kResultFalse;
	return pool->deleteMedia ({medium}, PPool::kDeleteFiles) ? kResultOk : kResultFalse;
}

tresult PProjectAccessor::getMediumStateFlag (void* handle, uint8* flag)
{
	if (!flag)
		return kInvalidArgument;
	// Checks the handle only; the flag is 0 for each medium.
	if (!mediumOf (handle))
		return kResultFalse;
	*flag = 0;
	return kResultOk;
}

tresult PProjectAccessor::getMediumEventCount (void* handle, int32* count)
{
	if (!count)
		return kInvalidArgument;
	*count = 0;
	// The events of a clip are its child nodes. Other media and streams fail, with the count left
	// at 0.
	auto* clip = resolveAs<PAudioClip> (handle);
	if (!clip)
		return kResultFalse;
	*count = clip->countChildren ();
	return kResultOk;
}

tresult PProjectAccessor::getMediumFrameCount (void* handle, int32* count)
{
	if (!count)
		return kInvalidArgument;
	CmObject* object = resolve (handle);
	// -1 stays when the handle names neither a medium nor a stream and so ends in the same failure
	// below. At 48000 Hz the 32-bit limit of 2147483647 frames is reached after about 12.4 hours.
	int64 frames = -1;
	if (auto* medium = FCast<PMediaDescriptor> (object))
		frames = medium->getFrameCount ();
	else if (auto* stream = FCast<AudioStream> (object))
		frames = stream->getFrameCount ();
	// A count the 32-bit field cannot hold is a failure, never a cut count.
	if (frames < 0 || frames > INT32_MAX)
		return kResultFalse;
	*count = int32 (frames);
	return kResultOk;
}

tresult PProjectAccessor::setMediumOriginTime (void* handle, const Exchange::AccessorTime* record)
{
	PMediaDescriptor* medium = mediumOf (handle);
	if (!medium)
		return kResultFalse;
	// Ticks (kind 4) are refused because they need a tempo to become seconds, and the conversion
	// below runs without a root.
	if (!AccessorTimes::isValid (record) || record->kind == 4)
		return kInvalidArgument;
	medium->setOriginTime (AccessorTimes::toTime (*record, nullptr).seconds ());
	return kResultOk;
}

tresult PProjectAccessor::getMediumOriginTime (void* handle, Exchange::AccessorTime* record)
{
	if (!record)
		return kInvalidArgument;
	CmObject* object = resolve (handle);
	// The answer is in seconds whatever kind the record asked for: the whole record is overwritten
	// with rate 1 and kind 0, so the filter must read the kind again.
	double seconds = 0;
	if (auto* medium = FCast<PMediaDescriptor> (object))
		seconds = medium->getOriginTime ();
	else if (auto* file = FCast<AudioFile> (object))
		seconds = file->getOriginTime ();
	else
		return kResultFalse;
	*record = {seconds, 1.0, 0, 0};
	return kResultOk;
}

tresult PProjectAccessor::setMediumID (void* handle, const char8* id)
{
	PMediaDescriptor* medium = mediumOf (handle);
	if (!medium || !id)
		return kResultFalse;
	// An id that is too long is cut, not refused, and goes in from this local copy.
	char8 cut[Exchange::kIdBytes + 1];
	ExchangeText::copy8 (cut, id, Exchange::kIdBytes + 1);
	medium->setAssetOID (cut);
	return kResultOk;
}

tresult PProjectAccessor::getMediumID (void* handle, char8* id)
{
	if (!id)
		return kResultFalse;
	id[0] = 0;
	CmObject* object = resolve (handle);
	// Makes a new unique id as text.
	auto fresh = [] (String& out) {
		FUID uid;
		uid.generate ();
		char8 text[FUID::kStringSize];
		uid.toString (text);
		out.assign (text);
	};
	String value;
	if (auto* medium = FCast<PMediaDescriptor> (object))
	{
		// A medium without an id gets one on the first request and keeps it, so later calls return
		// the same text. For other handles a new id is made at each call and stored nowhere.
		value.assign (medium->getAssetOID ());
		if (value.isEmpty ())
		{
			fresh (value);
			medium->setAssetOID (value);
		}
	}
	else
		fresh (value);
	ExchangeText::copy8 (id, value.text8 (), Exchange::kIdBytes);
	return kResultOk;
}

// ---- tracks ----

int32 PProjectAccessor::trackKindOf (MEvent* track)
{
	// The kind codes used by the track calls: 0 audio, 1 MIDI, 2 automation, 3 video, 4 marker.
	// They also index existingTrackCounts. -1 means a track of another type, or none.
	if (!track)
		return -1;
	if (FCast<MAudioTrackEvent> (track))
		return 0;
	if (track->isTypeOf ("MMidiTrackEvent"))
		return 1;
	if (track->isTypeOf ("MVideoTrackEvent"))
		return 3;
	if (track->isTypeOf ("MAutomationTrackEvent"))
		return 2;
	if (FCast<MMarkerTrackEvent> (track))
		return 4;
	return -1;
}

bool PProjectAccessor::isExcluded (MEvent* track)
{
	// Only bit 0 of the attribute excludes a track; without the attribute the track takes part.
	auto* entry = track ? track->findAttribute (kExcludeKey) : nullptr;
	return entry && (entry->getInt () & 1) != 0;
}

void PProjectAccessor::collectAllTracks (MRoot* root, std::vector<MEvent*>& out)
{
	if (!root)
		return;
	CmArray list (0, 16);
	root->collectTracks (list, true);
	for (int32 i = 0; i < list.count (); i++)
		if (auto* track = FCast<MEvent> (list.at (i)))
			out.push_back (track);
}

void PProjectAccessor::collectTracksOfKind (int32 kind, std::vector<MEvent*>& out) const
{
	std::vector<MEvent*> all;
	collectAllTracks (document && !finished ? document->getRoot () : nullptr, all);
	// A negative kind takes all tracks, also those trackKindOf does not know. Excluded tracks are
	// left out here, so they appear neither in counts nor under an index.
	for (MEvent* track : all)
		if ((kind < 0 || trackKindOf (track) == kind) && !isExcluded (track))
			out.push_back (track);
}

tresult PProjectAccessor::countTracks (int32 kind, int32* count)
{
	if (!count)
		return kInvalidArgument;
	*count = 0;
	if (!getRoot ())
		return kResultFalse;
	std::vector<MEvent*> tracks;
	collectTracksOfKind (kind, tracks);
	int32 n = int32 (tracks.size ());
	// The lower bound matters when the run leaves fewer tracks of the kind than at its start, for
	// example after the filter removed some.
	if (importingIntoExisting () && kind >= 0 && kind < 5)
		n = std::max (n - importParameters->existingTrackCounts[kind], 0);
	*count = n;
	return kResultOk;
}

tresult PProjectAccessor::getTrack (int32 index, int32 kind, void** track)
{
	if (!track)
		return kInvalidArgument;
	*track = nullptr;
	// The negative index must be refused before the shift below: with 3 earlier tracks, -1 would
	// become 2 and give out a track that was there before.
	if (!getRoot () || index < 0)
		return kResultFalse;
	// Skips the tracks counted at construction: with 3 earlier audio tracks, index 0 becomes 3,
	// the first new one. This relies on new tracks following the old ones in the list. A negative
	// kind is not shifted and reaches the old tracks as well.
	if (importingIntoExisting () && kind >= 0 && kind < 5)
		index += importParameters->existingTrackCounts[kind];
	std::vector<MEvent*> tracks;
	collectTracksOfKind (kind, tracks);
	if (index >= int32 (tracks.size ()))
		return kResultFalse;
	*track = hand (tracks[size_t (index)]);
	return kResultOk;
}

tresult PProjectAccessor::getTrackKind (void* handle, int32* kind)
{
	if (!kind)
		return kInvalidArgument;
	const int32 found = trackKindOf (resolveAs<MEvent> (handle));
	if (found < 0)
		return kResultFalse;
	*kind = found;
	return kResultOk;
}

// Makes audio (0) and marker (4) tracks; other kinds fail with a null handle.
tresult PProjectAccessor::createTrack (int32 kind, void** track)
{
	if (!track)
		return kInvalidArgument;
	*track = nullptr;
	MRoot* root = getRoot ();
	if (!root)
		return kResultFalse;
	if (kind == 0)
	{
		ITrack3* made = root->createTrack ("Audio");
		IPtr<MEvent> event;
		if (made)
		{
			// Goes from the interface to the event behind it. The query and the creation each gave
			// a reference that is released here, while the event pointer holds one of its own, so
			// the track outlives both releases.
			FObject* object = nullptr;
			if (made->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) == kResultOk && object)
			{
				event = sharePtr (FCast<MEvent> (object));
				object->release ();
			}
			made->release ();
		}
		// A creation that gave nothing is a failure, not an empty success.
		if (!event)
			return kResultFalse;
		*track = hand (event.get ());
		return kResultOk;
	}
	if (kind == 4)
	{
		bool detached = false;
		IPtr<MMarkerTrackEvent> markers = adoptPtr (getOrCreateMarkerTrack (root, detached, true));
		// A hidden marker track that holds markers already keeps them: it
		// becomes the visible track "Hidden Track" at the end of the track
		// list, and the filter gets a new, empty marker track.
		if (markers && detached && markers->countChildren () > 0)
		{
			MTrackList* list = root->getTrackList ();
			if (!list)
				return kResultFalse;
			markers->setNodeName (getTranslatedLiteral ("Hidden Track"));
			// The insertion keeps a reference of its own.
			markers->addRef ();
			// -1 places the track at the end of the list.
			auto command = adoptPtr (new MInsertTrackCommand (markers.get (), list, -1));
			if (!command->execute ())
				return kResultFalse;
			markers = adoptPtr (getOrCreateMarkerTrack (root, detached, true));
		}
		if (!markers)
			return kResultFalse;
		*track = hand (markers.get ());
		return kResultOk;
	}
	return kResultFalse;
}

tresult PProjectAccessor::insertTrack (void* handle)
{
	auto* track = resolveAs<MTrackEvent> (handle);
	MRoot* root = getRoot ();
	// A track that already has a parent is refused, since a node can stand in one list only.
	if (!track || !root || !root->getTrackList () || track->getParentNode ())
		return kResultFalse;
	track->attachToRoot (root);
	// The inserted track needs a reference for the list, beside the one the handle table holds.
	track->addRef ();
	auto command = adoptPtr (new MInsertTrackCommand (track, root->getTrackList (), -1));
	return command->execute () ? kResultOk : kResultFalse;
}

namespace {

/** Where removing a track starts: a track that lives in the track list of
 * another container (a lane in its main track's lane list, a track of a
 * group part) goes with that holder, climbing as far as such track lists
 * nest. A folder holds tracks of their own and the root is the top: neither
 * is climbed to, nor is the owner of a plain event list (a group part stays
 * the holder, its audio track stays). */
MEvent* removalHolder (MEvent* track)
{
	MEvent* holder = track;
	// The bound ends the climb even if the parent links formed a ring.
	for (int32 depth = 0; depth < 1024; depth++)
	{
		MDataNode* list = holder->getParentNode ();
		// Climbs only while the parent is a track list and its main user holds that list as its
		// child node. For a lane, the lane list leads to its main track; that track's list leads
		// to the root, which stops the climb, so the main track is removed.
		MEvent* user = FCast<MTrackList> (list) ? list->getPrimaryUser () : nullptr;
		if (!user || user == holder || user->getChildNode () != list || FCast<MFolderTrack> (user) ||
		    FCast<MRoot> (user))
			break;
		holder = user;
	}
	return holder;
}

} // namespace

// Removes a track together with the holder it belongs to. Marker tracks are refused, both as the
// track itself and as the holder found.
tresult PProjectAccessor::removeTrack (void* handle)
{
	auto* track = resolveAs<MTrackEvent> (handle);
	MRoot* root = getRoot ();
	if (!track || !root || !track->getParentNode () || FCast<MMarkerTrackEvent> (track))
		return kResultFalse;
	MEvent* holder = removalHolder (track);
	MDataNode* list = holder->getParentNode ();
	if (FCast<MMarkerTrackEvent> (holder))
		return kResultFalse;
	// Keeps the holder alive through the removal, because its parent is read once more at the end.
	IPtr<MEvent> kept = sharePtr (holder);
	if (FCast<MTrackList> (list))
	{
		// A track of a track list goes the way the track list removes its
		// tracks (their actions and pending messages with them); a frozen
		// or unmovable one stays, as the edit rules keep it.
		auto* holderTrack = FCast<MTrackEvent> (holder);
		if (holderTrack ? !holderTrack->canRecord (0) : !holder->canMove ())
			return kResultFalse;
		CmArray tracks (0, 1);
		tracks.add (holder);
		root->removeTracks (tracks);
	}
	else
	{
		// Any other holder is an event of its container: removed through
		// the container's own edit methods, executed at once.
		IPtr<MEditContext> context = adoptPtr (root->getEditContextFor (list, false));
		MEvent* owner = list->getPrimaryUser ();
		MEditMethods* methods = owner ? owner->getEditMethods () : nullptr;
		if (!context || !methods)
			return kResultFalse;
		MCommandPreparer preparer (root);
		// removeEvent only collects commands. If it collects none, nothing would be removed, and
		// that counts as failure.
		if (!methods->removeEvent (preparer, *context, holder) || preparer.isEmpty ())
			return kResultFalse;
		preparer.execute ();
	}
	// Success is read from the tree itself: a holder that still has the same parent was not
	// removed, whatever the calls above did.
	return holder->getParentNode () == list ? kResultFalse : kResultOk;
}

tresult PProjectAccessor::setTrackProtected (void* handle, bool state)
{
	auto* track = resolveAs<MTrackEvent> (handle);
	if (!track)
		return kResultFalse;
	// This lock is separate from the one setTrackLocked sets; getTrackFlags reports it as bit 0x1.
	track->setLockState ("permanentLock", state);
	return kResultOk;
}

tresult PProjectAccessor::setTrackName (void* handle, const char16* name)
{
	auto* track = resolveAs<MTrackEvent> (handle);
	if (!track)
		return kResultFalse;
	if (!name || ExchangeText::boundedLength16 (name, Exchange::kTextUnits) >= Exchange::kTextUnits)
		return kInvalidArgument;
	track->setNodeName (name);
	// The parent is told of the new name so that what shows the track can follow. A track not yet
	// inserted has no parent.
	if (MDataNode* parent = track->getParentNode ())
		parent->childChanged (track, false);
	return kResultOk;
}

tresult PProjectAccessor::getEventName (void* handle, char16* name)
{
	if (!name)
		return kInvalidArgument;
	name[0] = 0;
	auto* event = resolveAs<MEvent> (handle);
	if (!event)
		return kResultFalse;
	ExchangeText::copy16 (name, event->getNodeName (), Exchange::kTextUnits);
	return kResultOk;
}

tresult PProjectAccessor::setTrackTimeFormat (void* handle, int32 kind, double rate)
{
	auto* track = resolveAs<MTrackEvent> (handle);
	MRoot* root = getRoot ();
	if (!track || !root || !getRootContext ())
		return kResultFalse;
	Exchange::AccessorTime probe {0, rate, kind, 0};
	if (!AccessorTimes::isValid (&probe))
		return kInvalidArgument;
	TTimeDomain domain = AccessorTimes::makeDomain (kind, rate, root);
	// A track already in the wanted unit is left alone, so no commands are made for it.
	if (track->getDomain ().sameUnit (domain))
		return kResultOk;
	// The edits that switch the track are executed at once, outside the
	// history.
	auto macro = adoptPtr (new MMacroCommand);
	CmArray visited (0, 10);
	// The context of the track's own list is preferred; where the root gives none, the root
	// context takes its place.
	IPtr<MEditContext> context = adoptPtr (root->getEditContextFor (track->getParentNode (), false));
	MContext& where = context ? static_cast<MContext&> (*context) : static_cast<MContext&> (*getRootContext ());
	// All edits are collected before the first is executed, so a refusal leaves the track as it
	// was.
	if (!track->collectDomainChange (where, *macro, domain, visited))
		return kResultFalse;
	macro->execute ();
	return kResultOk;
}

tresult PProjectAccessor::getTrackTimeFormat (void* handle, int32* kind, double* rate)
{
	if (!kind || !rate)
		return kInvalidArgument;
	auto* track = resolveAs<MTrackEvent> (handle);
	if (!track || !getRoot ())
		return kResultFalse;
	const TTimeDomain& domain = track->getDomain ();
	const int32 type = domain.getType ();
	*rate = domain.getPeriod () > 0 ? 1. / domain.getPeriod () : 1.;
	// Ticks are reported at the fixed 480 per quarter. For the other kinds the rate is one over
	// the period: a period of 1/48000 s gives 48000, and a period of 0 gives 1. A type that fits
	// no branch is passed on as its own code.
	if (type == TTimeDomain::kTicks)
		*kind = 4, *rate = 480.;
	else if (type == TTimeDomain::kSeconds)
		*kind = 0;
	else if (type >= TTimeDomain::kFrames24 && type <= TTimeDomain::kFrames30)
		*kind = 1;
	else if (TTimeDomain::isDropFrame (type))
		*kind = 2;
	else if (type == TTimeDomain::kSamples)
		*kind = 3;
	else
		*kind = type;
	return kResultOk;
}

tresult PProjectAccessor::setTrackChannelFormat (void* handle, int32 format)
{
	auto* track = FCast<MAudioTrackEvent> (resolve (handle));
	if (!track)
		return kResultFalse;
	// The filter's format codes as speaker arrangements; anything else is mono.
	int32 arrangement = ASpeakerArrangement::kMonoType;
	switch (format)
	{
		case 2: arrangement = ASpeakerArrangement::kStereo; break;
		case 3: arrangement = 6; break;  // LRC
		case 4: arrangement = 10; break; // LRCS
		case 5: arrangement = ASpeakerArrangement::k50; break;
		case 6: arrangement = ASpeakerArrangement::k51; break;
		case 7: arrangement = 18; break; // 6.1 Cine
		case 8: arrangement = 22; break; // 7.1 Cine
		case 9: arrangement = 26; break; // 8.1 Cine
		case 12: arrangement = 28; break; // 10.2
		default: break;
	}
	MTrack* record = track->getTrackRecord ();
	// Without a track record there is nothing to connect, and the call succeeds with nothing
	// changed.
	if (!record)
		return kResultOk;
	// The channel the track connects to reads the arrangement and its
	// channel count from the record's connected object.
	auto stream = adoptPtr (new FMemoryStream);
	if (!KPXAudioChannel::writeCreationData (*stream, arrangement, ASpeakerArrangement (arrangement).countSpeakers ()))
		return kResultFalse;
	// The connection is copied, altered and set back, so its other values are kept.
	MTrackConnection connection (record->getConnection ());
	connection.setConnectedObject (static_cast<CmObject*> (stream.get ()));
	record->setConnection (connection);
	// A channel already made for the track takes the format now; one made
	// later reads it when the track connects.
	if (auto* audio = FCast<MAudioTrack> (record))
		audio->applyCreationData ();
	return kResultOk;
}

tresult PProjectAccessor::queryTrackChannel (void* handle, int32* value)
{
	if (!value)
		return kInvalidArgument;
	auto* track = FCast<MAudioTrackEvent> (resolve (handle));
	if (!track)
		return kResultFalse;
	// The playback channel's stream count (its parameter 4003); 2 without one.
	*value = 2;
	MTrack* record = track->getTrackRecord ();
	// Record, device and parameter may each be absent, and then the value 2 stands.
	if (auto* channel = record ? FCast<PDeviceNode> (borrowFace<FObject> (record->getDevice ())) : nullptr)
		if (UValue* streams = channel->getParameterValue (4003))
			*value = streams->getValue ();
	return kResultOk;
}

tresult PProjectAccessor::getTrackFlags (void* handle, int32* flags)
{
	auto* track = resolveAs<MTrackEvent> (handle);
	if (!track || !flags)
		return kResultFalse;
	// The bits add up: a track that is selected and muted gives 0x2 + 0x4 = 0x6.
	int32 bits = 0;
	if (track->getTrackFlags () & MTrackEvent::kPermanentLock)
		bits |= 0x1;
	if (track->isSelected ())
		bits |= 0x2;
	if (track->isMuted ())
		bits |= 0x4;
	if (track->getFlags () & MEvent::kFlag1000)
		bits |= 0x8;
	if (track->isLocked ())
		bits |= 0x10;
	*flags = bits;
	return kResultOk;
}

tresult PProjectAccessor::setTrackLocked (void* handle, bool state)
{
	auto* track = resolveAs<MTrackEvent> (handle);
	if (!track)
		return kResultFalse;
	track->setLockState ("lock", state);
	return kResultOk;
}

// ---- tempo and signature ----

tresult PProjectAccessor::addTempoEvent (int32 ticksPerQuarter, double position, float bpm)
{
	// An existing project keeps its own tempo map; the call succeeds so that the import goes on.
	if (importingIntoExisting ())
		return kResultOk;
	MRoot* root = getRoot ();
	auto* tempo = root ? FCast<MTempoTrackEvent> (root->getTempoTrack ()) : nullptr;
	if (!tempo)
		return kResultFalse;
	if (ticksPerQuarter <= 0 || !std::isfinite (position) || position < 0 || !std::isfinite (bpm))
		return kInvalidArgument;
	// Converts from the filter's resolution to 480 ticks per quarter: position 1920 at 960 per
	// quarter gives 0.5 * 1920 = 960 ticks, two quarters in both.
	const double ticks = 480. / ticksPerQuarter * position;
	if (ticks > 1e12)
		return kInvalidArgument;
	// A tempo below 1 bpm, zero and negative ones included, is raised to 1, so the time of a beat
	// stays finite.
	tempo->setTempoAt (0, ticks, std::max (bpm, 1.f));
	return kResultOk;
}

namespace {

// Finds an event by its place in the track's list, or null when the index is out of range. The
// list is opened for this lookup alone and the event is borrowed from the track.
MEvent* projectAccessorEventAt (MEvent* track, int32 index)
{
	if (!track || index < 0)
		return nullptr;
	auto list = adoptPtr (track->newChildAccessor (MAccessor::kUnlocked));
	return list && index < list->count () ? list->at (index) : nullptr;
}

bool projectAccessorRemoveAt (MEvent* track, int32 index)
{
	MEvent* event = projectAccessorEventAt (track, index);
	// Locked events stay, and a missing event fails in the same way.
	if (!event || event->isLocked ())
		return false;
	auto list = adoptPtr (track->newChildAccessor (MAccessor::kWrite));
	if (!list || !list->remove (event))
		return false;
	// Gives back the reference the list held, which removal leaves with the caller. The event must
	// not be used after this.
	event->release ();
	return true;
}

} // namespace

tresult PProjectAccessor::removeTempoEvent (int32 index, int32 ticksPerQuarter)
{
	MRoot* root = getRoot ();
	auto* tempo = root ? FCast<MTempoTrackEvent> (root->getTempoTrack ()) : nullptr;
	// The first event cannot be removed, so the track keeps one that applies from its start.
	if (!tempo || index <= 0)
		return kResultFalse;
	return projectAccessorRemoveAt (tempo, index) ? kResultOk : kResultFalse;
}

tresult PProjectAccessor::getTempoEvent (int32 index, int32 ticksPerQuarter, double* position, float* bpm)
{
	if (!position || !bpm || ticksPerQuarter <= 0)
		return kInvalidArgument;
	MRoot* root = getRoot ();
	auto* event = FCast<MTempoEvent> (
	    projectAccessorEventAt (root ? FCast<MEvent> (root->getTempoTrack ()) : nullptr, index));
	// The position goes back by the inverse of addTempoEvent: 960 ticks at 960 per quarter give
	// 960 / 480 * 960 = 1920.
	if (!event)
		return kResultFalse;
	*position = ticksPerQuarter / 480. * event->getPosition ();
	*bpm = event->getTempo ();
	return kResultOk;
}

tresult PProjectAccessor::addSignatureEvent (int32 ticksPerQuarter, int32 numerator, int32 denominator,
                                             double position)
{
	if (importingIntoExisting ())
		return kResultOk;
	MRoot* root = getRoot ();
	auto* signature = root ? FCast<MSignatureTrackEvent> (root->getSignatureTrack ()) : nullptr;
	if (!signature)
		return kResultFalse;
	// A power of two has a single bit set: 8 & 7 is 0 and passes, 6 & 5 is 4 and fails.
	const bool powerOfTwo = denominator > 0 && (denominator & (denominator - 1)) == 0;
	if (ticksPerQuarter <= 0 || !std::isfinite (position) || position < 0 || numerator < 1 || numerator > 99 ||
	    !powerOfTwo || denominator > 64)
		return kInvalidArgument;
	const double ticks = 480. / ticksPerQuarter * position;
	// The bound keeps the conversion to int64 in range; the limits on the two numbers above do the
	// same for int16.
	if (ticks > 1e12)
		return kInvalidArgument;
	signature->setSignatureAt (int64 (ticks), int16 (numerator), int16 (denominator));
	return kResultOk;
}

tresult PProjectAccessor::removeSignatureEvent (int32 index, int32 ticksPerQuarter)
{
	MRoot* root = getRoot ();
	auto* signature = root ? FCast<MSignatureTrackEvent> (root->getSignatureTrack ()) : nullptr;
	if (!signature || index <= 0)
		return kResultFalse;
	return projectAccessorRemoveAt (signature, index) ? kResultOk : kResultFalse;
}

tresult PProjectAccessor::getSignatureEvent (int32 index, int32 ticksPerQuarter, double* position,
                                             int32* numerator, int32* denominator)
{
	if (!position || !numerator || !denominator || ticksPerQuarter <= 0)
		return kInvalidArgument;
	MRoot* root = getRoot ();
	auto* track = root ? FCast<MSignatureTrackEvent> (root->getSignatureTrack ()) : nullptr;
	auto* event = FCast<MTimeSignatureEvent> (projectAccessorEventAt (track, index));
	// The event knows its bar, and the track turns that into ticks. The product is formed before
	// the division by 480., so no fraction is lost: tick 1920 at 960 per quarter gives 3840.
	if (!event)
		return kResultFalse;
	*position = track->barToTicks (event->getBar (), 0, 0) * ticksPerQuarter / 480.;
	*numerator = event->numeratorValue ();
	*denominator = event->denominatorValue ();
	return kResultOk;
}

// ---- data accessors ----

tresult PProjectAccessor::createEventAccessor (void* handle, int32 mode, Exchange::IDataAccessor** accessor)
{
	if (!accessor)
		return kInvalidArgument;
	*accessor = nullptr;
	auto* track = resolveAs<MEvent> (handle);
	MRoot* root = getRoot ();
	if (!track || !track->isTrack () || !root || !getRootContext ())
		return kResultFalse;
	// Each accessor gets a context of its own, as the filter may hold several at once. Both this
	// context and the list opened below pass to the new accessor, so they are not released here.
	IPtr<MEditContext> trackContext = adoptPtr (root->createEditContext (track, false));
	if (!trackContext)
		return kResultFalse;
	MAccessor* list = track->newChildAccessor (listMode (mode));
	if (!list)
		return kResultFalse;
	// The range filter is stored with the export parameters so that it outlives this call, and
	// rangeFilter points at the newest one. Earlier filters stay in the list for accessors that
	// are still in use.
	if (exportParameters && exportParameters->rangeOnly)
	{
		exportParameters->rangeFilters.push_back (std::make_unique<MInsideRangeFilter> (
		    exportParameters->rangeStart, exportParameters->rangeEnd, trackContext.get ()));
		exportParameters->rangeFilter = exportParameters->rangeFilters.back ().get ();
	}
	*accessor = new PDataAccessor (trackContext.detach (), list, exportParameters, importParameters);
	return kResultOk;
}

namespace {

// Equal within a millisecond. The plain comparison comes first because two equal infinities have
// no usable difference.
bool projectAccessorNear (double a, double b)
{
	return a == b || std::fabs (a - b) < 0.001;
}

} // namespace

// Walks the list in time order, compares each piece with its neighbour and joins fade pieces to
// the plain piece of the same event. Pieces must be sorted by start, since only neighbours are
// compared.
void PProjectAccessor::mergeFadeSegments (std::vector<IPtr<PAudioSegment>>& list, MEditContext& context, double from,
                                          double to)
{
	// A filter that asked for separate fades gets every audio event as plain
	// segments over its own extent: the pieces the collector made of its
	// fades are merged back into the piece beside them.
	auto eventOf = [] (PAudioSegment* s) { return FCast<MAudioEvent> (PDataAccessor::sourceEventOf (s)); };
	// Event bounds are cut to the collected range, as the pieces are: an event from 8 to 20 s in a
	// range from 10 to 30 s starts at 10 here, and its first piece still matches.
	auto startOf = [&] (MAudioEvent* e) { return std::clamp (context.getGlobalStart (e), from, to); };
	auto endOf = [&] (MAudioEvent* e) { return std::clamp (context.getGlobalEnd (e), from, to); };
	auto isCurve = [] (PAudioSegment* s) { return FCast<AudioVolumeCurveStream> (s->getStream ()) != nullptr; };
	auto clipStreamOf = [] (MAudioEvent* e) -> AudioStream* {
		return e && e->getClip () ? static_cast<AudioStream*> (e->getClip ()->getCluster ()) : nullptr;
	};
	// True if a is a fade at the very start of its event and b continues it, either within the
	// same event and source or as the partner of a crossfade.
	auto fadeInBefore = [&] (PAudioSegment* a, PAudioSegment* b) {
		MAudioEvent* ea = eventOf (a);
		MAudioEvent* eb = eventOf (b);
		if (!ea || !eb || !isCurve (a) || !projectAccessorNear (a->getStart (), startOf (ea)))
			return false;
		return (ea == eb && a->getSourceStream () == b->getSourceStream ()) ||
		       (eb->getPreviousCrossfadePartner () == ea && a->getSourceStream () == clipStreamOf (ea));
	};
	// The mirror of fadeInBefore: b must be a fade that ends where its event ends.
	auto fadeOutAfter = [&] (PAudioSegment* a, PAudioSegment* b) {
		MAudioEvent* ea = eventOf (a);
		MAudioEvent* eb = eventOf (b);
		if (!ea || !eb || !isCurve (b) || !projectAccessorNear (b->getEnd (), endOf (eb)))
			return false;
		return (ea == eb && a->getSourceStream () == b->getSourceStream ()) ||
		       (ea->getNextCrossfadePartner () == eb && b->getSourceStream () == clipStreamOf (eb));
	};
	// Moves the start while the end and the audio under it stay in place. From start 12, length 8,
	// offset 3 to start 10, delta is 2: length 10, offset 1, and the end is still 20.
	auto moveStart = [] (PAudioSegment* s, double start) {
		const double delta = s->getStart () - start;
		s->setStart (start);
		s->setLength (s->getLength () + delta);
		s->setOffset (s->getOffset () - delta);
	};
	auto isCrossfade = [] (PAudioSegment* s) { return FCast<ACrossfadeStream> (s->getStream ()) != nullptr; };
	// The index moves on only when nothing was joined to the piece, or past a crossfade. After a
	// join the same place is looked at again, so an event with a fade at both ends shrinks to one
	// piece.
	for (size_t i = 0; i + 1 < list.size ();)
	{
		PAudioSegment* a = list[i].get ();
		PAudioSegment* b = list[i + 1].get ();
		// A crossfade piece between two partners: each partner's plain piece
		// reaches over the overlap again (the two overlap, as the events do)
		// and the filter reads the crossfade through the partners' fades.
		if (i + 2 < list.size () && isCrossfade (b) && !isCurve (a) && !isCrossfade (a))
		{
			PAudioSegment* c = list[i + 2].get ();
			MAudioEvent* ea = eventOf (a);
			MAudioEvent* ec = eventOf (c);
			if (ea && ec && ea != ec && ea->getNextCrossfadePartner () == ec && !isCurve (c) && !isCrossfade (c) &&
			    a->getSourceStream () == clipStreamOf (ea) && c->getSourceStream () == clipStreamOf (ec))
			{
				// Events from 0 to 10 and 8 to 20 s come as pieces 0-8, 8-10 and 10-20. The first
				// now reaches to 10, the last starts at 8 and the middle one goes. The index then
				// stands on the last piece, which may have a fade of its own to join.
				a->setEnd (endOf (ea));
				moveStart (c, startOf (ec));
				list.erase (list.begin () + std::ptrdiff_t (i) + 1);
				i++;
				continue;
			}
		}
		if (fadeInBefore (a, b) && !isCurve (b))
		{
			// The start comes from the fade's event and must be read before the fade piece is
			// erased. Pieces 0-1 and 1-10 become one from 0 to 10.
			moveStart (b, startOf (eventOf (a)));
			list.erase (list.begin () + std::ptrdiff_t (i));
			continue;
		}
		// Also handles a fade-in met directly by a fade-out, which the branch above leaves alone
		// because both pieces are curves.
		if (fadeOutAfter (a, b))
		{
			a->setEnd (endOf (eventOf (b)));
			if (isCurve (a) && a->getSourceStream () != a->getStream ())
			{
				// A fade-in that was the whole segment plays its event's own
				// audio from the event's offset again.
				MAudioEvent* event = eventOf (a);
				a->setData (static_cast<IAudioStream*> (a->getSourceStream ()));
				// The offset is converted from the event's own time unit to seconds, and a
				// negative one counts as 0.
				a->setOffset (TTime (context.getEventDomain (event), std::max (event->getOffset (), 0.)).seconds ());
			}
			list.erase (list.begin () + std::ptrdiff_t (i) + 1);
			continue;
		}
		i++;
	}
}

// For exports only: collects the track's audio as segments, joins or keeps the fade pieces, and
// then sees to it that the media the filter will name exist as the export mode demands.
tresult PProjectAccessor::createSegmentAccessor (void* handle, int32 mode, Exchange::IDataAccessor** accessor)
{
	if (!accessor)
		return kInvalidArgument;
	*accessor = nullptr;
	auto* track = resolveAs<MAudioTrackEvent> (handle);
	MRoot* root = getRoot ();
	if (!track || !root || !exportParameters || !getRootContext ())
		return kResultFalse;
	IPtr<MEditContext> trackContext = adoptPtr (root->createEditContext (track, false));
	if (!trackContext)
		return kResultFalse;
	// Modes 3 and 4 ask for the fades apart from the audio; the export parameters carry this on to
	// the data accessor.
	const bool separate = mode == 3 || mode == 4;
	exportParameters->separateFades = separate;
	// Starts without a list; the segments are appended further down. The context is still needed
	// here, so the accessor gets an added reference where createEventAccessor hands over its only
	// one.
	auto* data = new PDataAccessor (trackContext.get (), nullptr, exportParameters, nullptr);
	trackContext->addRef ();
	*accessor = data;

	const double from = exportParameters->rangeOnly ? exportParameters->rangeStart : 0.;
	const double to = exportParameters->rangeOnly ? exportParameters->rangeEnd : MEvent::kMaxPosition;
	// Separate fades: the fade pieces are merged back into their events'
	// plain segments first; only then are the clusters that remain cut into
	// one piece per part (cut first, a fade's piece no longer matched its
	// event and the filter got the fades as pieces of their own).
	const int32 flags = MAudioCollector::kNoAutoFades | MAudioCollector::kSliceSource;
	MAudioCollector collector (flags, root->getSampleRate ());
	PEventQueue queue;
	collector.collectSegments (track, *trackContext, queue, from, to);
	std::vector<IPtr<PAudioSegment>> collected;
	// Takes references before the queue is cleared, or the segments could go with it. Entries that
	// are not audio segments are dropped.
	for (CmIDLink* link = queue.getFirst (); link; link = link->getNext ())
		if (auto* segment = FCast<PAudioSegment> (link))
			collected.push_back (sharePtr (segment));
	queue.clear ();
	if (separate)
	{
		mergeFadeSegments (collected, *trackContext, from, to);
		// Segments are links themselves and must have left the first queue before they are entered
		// again. The sorted insertion restores the time order after the merge moved some starts,
		// and the cursor below reads from this queue.
		for (const auto& segment : collected)
			queue.insertSorted (segment.get ());
		collected.clear ();
		ClusterSegmentCursor cursor;
		cursor.init (&queue, root->getSampleRate ());
		// Each piece comes with a reference that passes to the collected list.
		while (PAudioSegment* piece = cursor.nextPiece ())
			collected.push_back (adoptPtr (piece));
		// The cursor lets go of its current segment before the queue under it is emptied.
		cursor.releaseCurrent ();
		queue.clear ();
	}
	for (const auto& segment : collected)
		data->appendSegment (segment.get ());

	const int32 media = exportParameters->mediaMode;
	// A range test on the media modes from kCopyMedia to kConsolidateStreams; it relies on the
	// order of these constants. These modes are carried out with the export's own parameters.
	if (media >= PExportParameters::kCopyMedia && media <= PExportParameters::kConsolidateStreams)
		return consolidateSegments (*data, *exportParameters, false) ? kResultOk : kResultFalse;
	// A filter that consolidates by itself gets the segments as they are.
	if (exportParameters->filterConsolidates)
		return kResultOk;
	// A local parameter block for rendering what is not a plain file, so that the mode and folder
	// the user chose for the export stay unchanged.
	PExportParameters own;
	float rate = 0;
	int32 depth = 0;
	getSampleRate (&rate);
	getRecordBitDepth (&depth);
	own.projectSampleRate = rate;
	own.projectBitDepth = depth;
	own.mediaMode = PExportParameters::kRenderNonFiles;
	// The export's media folder comes first, the pool's audio folder second. Without either there
	// is no place for rendered files and the call fails.
	IPtr<FNPath> base = exportParameters->mediaFolder;
	if (!base)
		if (PPool* pool = getPool ())
			base = adoptPtr (pool->getAudioFolder ());
	if (!base)
		return kResultFalse;
	own.mediaFolder = adoptPtr (new FNPath (u"Consolidated", *base, FPath::kFolder));
	return consolidateSegments (*data, own, true) ? kResultOk : kResultFalse;
}
