/*
 * Builds a mixer channel from the record of its kind. A record is either the process-wide one set
 * for the kind or a row filled from feature values, which come from the running application or,
 * without one, from a built-in table. The constructor turns the record's counts into slot folders
 * and then passes these to the process channel, so the folders must exist first and go last.
 * Automation requests and results cross between the main and the real-time thread through atomics
 * alone.
 */
#include "engine/mixer/kpxchannel.h"

#include "engine/channel/kpxprocesschannel.h"
#include "engine/mixer/aslotfolder.h"

#include "ui/app/uapplication.h"

#include "core/fvariant.h"

#include <cstring>

DEFINE_ABSTRACT_FCLASS (KPXChannel, &PMixerChannel::metaClass, 0);

//------------------------------------------------------------------------
// Edition features
//------------------------------------------------------------------------

namespace
{
struct EditionValue
{
	const char8* name;
	float value;
};

// The recording edition's feature values for the mixer's channel records.
constexpr EditionValue kRecordingEdition[] = {
    {"kNumInsertsFx", 8},       {"kNumPreInsertsFx", 6},       {"kEqPosition", 6},        {"kNumMasterInsertsFx", 8},
    {"kNumMasterPreInsertsFx", 6}, {"kMasterEqPosition", 6},   {"kNumSendsSlotFx", 8},    {"KPX_USE_CONTROLROOM", 0},
    {"TRACKMIXER_INPUTS", 0},   {"kMaxGroupChannels", 0},      {"kMaxFxChannels", 0},
};

// Process-wide records of the audio, input and output kinds (main thread).
struct ProcessWideRecords
{
	// Tells "no record set" from a record of zeros, which is a valid choice: the recording edition
	// sets exactly that for inputs and outputs.
	bool set[3] = {};
	KpxChannelRecord records[3];
};

ProcessWideRecords& processWide ()
{
	// Created on first use, so it is ready even when another static object's constructor asks for
	// a record.
	static ProcessWideRecords records;
	return records;
}

int32 processWideIndex (KpxChannelKind kind)
{
	switch (kind)
	{
		case KpxChannelKind::kAudio: return 0;
		case KpxChannelKind::kInput: return 1;
		case KpxChannelKind::kOutput: return 2;
		// Kinds without a process-wide record; callers must test for this before indexing the
		// arrays.
		default: return -1;
	}
}
} // namespace

int32 KpxEditionFeatures::getValue (const char8* name)
{
	if (!name)
		return 0;
	// A running application decides alone: a feature it does not know reads 0 and does not fall
	// back to the table below.
	if (UApplication* application = UApplication::getCurrent ())
	{
		FVariant value;
		if (application->getFeature (name, value) != kResultOk)
			return 0;
		if (value.kind () == FVariant::kFloat)
			return static_cast<int32> (value.floatValue);
		// A value that is neither float nor integer also reads 0.
		return value.kind () == FVariant::kInteger ? static_cast<int32> (value.intValue) : 0;
	}
	for (const EditionValue& entry : kRecordingEdition)
		if (std::strcmp (entry.name, name) == 0)
			return static_cast<int32> (entry.value);
	return 0;
}

void KpxEditionFeatures::installRecordingEdition (UApplication* application)
{
	if (application)
	{
		UFeature table[std::size (kRecordingEdition)];
		for (size_t i = 0; i < std::size (kRecordingEdition); i++)
			table[i] = {kRecordingEdition[i].name, kRecordingEdition[i].value};
		application->setFeatures (table, static_cast<int32> (std::size (table)));
	}
	// Everything but the one send stays at its default. While these records are set, audio
	// channels get no inserts although kNumInsertsFx is 8; an instrument channel still reads its
	// count from the features.
	KpxChannelRecord audio;
	audio.sendCount = 1;
	KpxChannelRecord bare;
	KpxChannelRecord::setProcessWide (KpxChannelKind::kAudio, &audio);
	KpxChannelRecord::setProcessWide (KpxChannelKind::kInput, &bare);
	KpxChannelRecord::setProcessWide (KpxChannelKind::kOutput, &bare);
}

void KpxEditionFeatures::removeRecordingEdition ()
{
	// Channels already built are not affected, as each keeps its own copy of its record.
	for (KpxChannelKind kind : {KpxChannelKind::kAudio, KpxChannelKind::kInput, KpxChannelKind::kOutput})
		KpxChannelRecord::setProcessWide (kind, nullptr);
}

//------------------------------------------------------------------------
// KpxChannelRecord
//------------------------------------------------------------------------

bool KpxChannelRecord::setProcessWide (KpxChannelKind kind, const KpxChannelRecord* record)
{
	int32 index = processWideIndex (kind);
	if (index < 0)
		return false;
	// The record is copied, so the caller's may be a local. Null clears the flag and puts the
	// defaults back.
	processWide ().set[index] = record != nullptr;
	processWide ().records[index] = record ? *record : KpxChannelRecord ();
	return true;
}

const KpxChannelRecord* KpxChannelRecord::getProcessWide (KpxChannelKind kind)
{
	int32 index = processWideIndex (kind);
	// Points into the shared storage, so a later setProcessWide for the same kind changes what the
	// caller sees.
	return index >= 0 && processWide ().set[index] ? &processWide ().records[index] : nullptr;
}

KpxChannelRecord KpxChannelRecord::forKind (KpxChannelKind kind)
{
	// A shared record is taken as it stands, with no feature values mixed in: even hasInputFilter
	// is false if the record says so.
	if (const KpxChannelRecord* shared = getProcessWide (kind))
		return *shared;
	using K = KpxChannelKind;
	KpxChannelRecord r;
	// For kinds that reach the default case below, such as kStemSum, this is the only member that
	// differs from a bare record.
	r.hasInputFilter = kind != K::kBareAudio;
	auto inserts = [&r] (bool master) {
		r.insertCount = KpxEditionFeatures::getValue (master ? "kNumMasterInsertsFx" : "kNumInsertsFx");
		r.preFaderInsertCount = KpxEditionFeatures::getValue (master ? "kNumMasterPreInsertsFx" : "kNumPreInsertsFx");
	};
	auto strip = [&r] (bool master) {
		r.eqPosition = KpxEditionFeatures::getValue (master ? "kMasterEqPosition" : "kEqPosition");
		r.hasEq = r.hasCompressor = r.hasListenTaps = true;
	};
	switch (kind)
	{
		case K::kAudio:
		case K::kInstrument:
		case K::kGroup:
			inserts (false);
			strip (false);
			r.sendCount = KpxEditionFeatures::getValue ("kNumSendsSlotFx");
			// Of the three kinds sharing this row, only the group has a direct out.
			r.hasDirectOut = kind == K::kGroup;
			break;
		case K::kInput:
		case K::kEffect:
			inserts (false);
			strip (false);
			r.hasDirectOut = kind == K::kEffect;
			break;
		case K::kOutput:
			inserts (true);
			strip (true);
			r.hasDirectOut = true;
			// Any non-zero feature value gives one output slot; the built-in table has 0, hence no
			// output folder.
			r.outputCount = KpxEditionFeatures::getValue ("KPX_USE_CONTROLROOM") != 0 ? 1 : 0;
			break;
		case K::kTalkback: inserts (false); break;
		case K::kExternalReturn:
		case K::kFoldback: r.outputCount = 1; break;
		case K::kListen: r.outputCount = 2; break;
		case K::kControlRoom:
		case K::kHeadphone:
		case K::kStudio:
			inserts (false);
			r.isControlChannel = true;
			r.outputCount = kind == K::kStudio ? 1 : 0;
			break;
		case K::kDownmixExport: r.isControlChannel = true; break;
		default: break;
	}
	return r;
}

//------------------------------------------------------------------------
// KPXChannel
//------------------------------------------------------------------------

KPXChannel::KPXChannel (const char* text, KpxChannelKind kind)
: PMixerChannel (text), kind (kind), record (KpxChannelRecord::forKind (kind))
{
	// A count of 0 leaves the folder pointer null; the getters pass that on and the destructor
	// tests for it.
	if (record.insertCount > 0)
		inserts = new ASlotFolder ("Inserts", record.insertCount, record.preFaderInsertCount, true);
	if (record.sendCount > 0)
		sends = new ASlotFolder ("Sends", record.sendCount);
	if (record.outputCount > 0)
		outputs = new ASlotFolder ("Outputs", record.outputCount);
	if (record.foldbackCount > 0)
		foldbacks = new ASlotFolder ("Foldbacks", record.foldbackCount);
	// No input filter, equaliser, compressor or panner device exists yet, so
	// the chain starts without their operators.
	processChannel = new KpxProcessChannel (this, inserts, sends, nullptr, nullptr, nullptr, nullptr, record.hasListenTaps,
	                                        record.hasDirectOut, outputs, foldbacks);
	processChannel->setCompressorFirst (false);
	processChannel->setEqPosition (record.eqPosition);
}

KPXChannel::~KPXChannel ()
{
	// The process channel was built with pointers to the folders, so it leaves its parent and is
	// released before they are.
	if (processChannel)
	{
		// Null when the channel was never added to a root or has been taken out already.
		if (KpxProcessNode* parent = processChannel->getParent ())
			parent->removeChild (processChannel);
		processChannel->release ();
	}
	for (ASlotFolder* folder : {inserts, sends, outputs, foldbacks})
		if (folder)
			folder->release ();
}

// Hands out the pointer without adding a reference. A known name still gives null when the record
// has no such slots.
FUnknown* KPXChannel::getSlotFolder (const char8* folderName)
{
	if (!folderName)
		return nullptr;
	if (std::strcmp (folderName, "insert-slots") == 0)
		return inserts;
	if (std::strcmp (folderName, "send-slots") == 0)
		return sends;
	return nullptr;
}

void KPXChannel::processAutomation (double startSeconds, double endSeconds)
{
	// Both times are stored before the count is raised, so a reader that sees the new count finds
	// times at least as recent as that run.
	lastStart.store (startSeconds, std::memory_order_release);
	lastEnd.store (endSeconds, std::memory_order_release);
	automationRuns.fetch_add (1, std::memory_order_acq_rel);
}

bool KPXChannel::takeAutomationUpdate ()
{
	int32 requested = requestedUpdates.load (std::memory_order_acquire);
	// Relaxed is enough, since this method is the only writer of the applied count.
	int32 applied = appliedUpdates.load (std::memory_order_relaxed);
	if (applied == requested)
		return false;
	// One step per call, so several requests take several calls: with 3 requested and 0 applied
	// the results are false, false, true, and then false until the next request.
	appliedUpdates.store (applied + 1, std::memory_order_release);
	return applied + 1 == requested;
}
