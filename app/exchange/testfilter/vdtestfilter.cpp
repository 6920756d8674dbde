// The test project filter module (see vdtestfilter.h). Written against the
// boundary headers alone: it links nothing of the program's.
//
// The ".vdpf" file is UTF-8 text, one record per line, fields split by tabs:
//   project <name> / rate <Hz> / depth <bits> / frames <fps> <drop>
//   start <s> / length <s> / tempo <ticks at 480> <bpm>
//   signature <ticks at 480> <numerator> <denominator> / track <name>
//   event <name> <start> <length> <offset> <volume> <muted> <fade-in> <fade-out>
//         <audio path> <audio start> <audio offset>
#include "vdtestfilter.h"

#include "app/exchange/projectfilterapi.h"
#include "components/imodulefactory.h"
#include "storage/fpath.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Exchange;

// Compares the 16 raw ID bytes. The untyped first parameter takes both the interface IDs of
// queryInterface and the plain char pointers createInstance receives.
bool sameId (const void* a, const FUID& b)
{
	return std::memcmp (a, b.toTUID (), 16) == 0;
}

// Encodes each 16-bit unit as one to three bytes; a null text gives an empty string. Example:
// 0x00E9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
std::string toUtf8 (const char16* text)
{
	std::string out;
	for (; text && *text; text++)
	{
		const unsigned c = *text;
		if (c < 0x80)
			out += char (c);
		else if (c < 0x800)
			out += char (0xC0 | (c >> 6)), out += char (0x80 | (c & 0x3F));
		else
			out += char (0xE0 | (c >> 12)), out += char (0x80 | ((c >> 6) & 0x3F)), out += char (0x80 | (c & 0x3F));
	}
	return out;
}

// Reverses toUtf8: 0xC3 0xA9 gives (3 << 6) | 0x29 = 0x00E9. A sequence cut off by the end of the
// text stops the loop, and what was decoded before it is returned. The masks also remove the sign
// bits a signed char would bring in.
std::u16string fromUtf8 (const std::string& text)
{
	std::u16string out;
	for (size_t i = 0; i < text.size ();)
	{
		const unsigned char c = (unsigned char)text[i];
		if (c < 0x80)
			out += char16 (c), i += 1;
		else if ((c & 0xE0) == 0xC0 && i + 1 < text.size ())
			out += char16 (((c & 0x1F) << 6) | (text[i + 1] & 0x3F)), i += 2;
		else if (i + 2 < text.size ())
			out += char16 (((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F)), i += 3;
		else
			break;
	}
	return out;
}

// A null path and a failed query both give an empty string. exportProject refuses that as an
// invalid argument; importProject fails to open it.
std::string pathOf (IPath2* path)
{
	char16 buffer[IPath2::kPathBufferSize] = {};
	if (!path || path->getFullPathText (buffer) != kResultOk)
		return {};
	return toUtf8 (buffer);
}

// Seventeen significant digits let a double survive the trip through text and back unchanged.
std::string number (double value)
{
	char text[64];
	std::snprintf (text, sizeof (text), "%.17g", value);
	return text;
}

// Two tabs in a row give an empty field, so later fields keep their index: an event without audio
// still has its audio start at field 10. An empty line gives no fields at all.
std::vector<std::string> fields (const std::string& line)
{
	std::vector<std::string> out;
	std::string field;
	std::istringstream in (line);
	while (std::getline (in, field, '\t'))
		out.push_back (field);
	return out;
}

// Serves in both directions: as a value to set, and as a request to a getter, where kind 0 asks
// for the answer in seconds. The value passed in stays as the fallback if the getter writes
// nothing.
AccessorTime seconds (double value)
{
	return AccessorTime{value, 1.0, 0, 0};
}

/** One count for all faces of an object. */
class Counted
{
public:
	// Must be virtual, because dropCount deletes the object through this base.
	virtual ~Counted () = default;
	uint32 addCount () { return ++count; }
	uint32 dropCount ()
	{
		// The decision rests on the value this decrement returned, so just one caller sees zero.
		// The local copy is also what may still be returned once the object is gone.
		uint32 left = --count;
		if (left == 0)
			delete this;
		return left;
	}

private:
	// Starts at one: whoever creates the object owns the first reference and must release it.
	std::atomic<uint32> count {1};
};

/** The object standing for the selective filter's options view: a plain
 * counted object (the program wraps it; the template reads nothing of it). */
class OptionsView : public Counted, public FUnknown
{
public:
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (sameId (iid, FUnknown::iid))
		{
			// The pointer handed out carries its own reference, which the caller releases.
			addCount ();
			*obj = static_cast<FUnknown*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 addRef () override { return addCount (); }
	uint32 release () override { return dropCount (); }
};

/** The selective filter's options template. */
constexpr const char8* kSelectiveOptionsSkin = R"(<skin><templates>
<template name="Plugin Import Options" size="0,0,300,40">
  <button title="Selective Options" size="4,4,200,22"/>
</template>
</templates></skin>)";

// Chosen by the class ID in createInstance and fixed for the life of a filter. kThrowing throws
// from import and export, kLate calls the accessors again in terminate, and kSelective offers the
// options interface and imports without a file.
enum class Behaviour
{
	kNormal,
	kThrowing,
	kLate,
	kSelective,
};

// A copy of one playback segment, times in seconds. Export gathers these first, so the segment
// accessor can be released before the events are walked and matched against them.
struct SegmentRecord
{
	std::u16string name;
	double start = 0, end = 0, offset = 0;
	std::string audio;
};

// Both interface bases bring their own FUnknown, so addRef and release are overridden once for
// both and lead to the single count in Counted. An export writes the text records and an import
// replays them in file order; the selective behaviour instead collects choices through the options
// calls and turns them into tracks.
class Filter : public Counted, public IProjectFilter, public IProjectFilterOptions2
{
public:
	explicit Filter (Behaviour behaviour) : behaviour (behaviour) {}

	tresult queryInterface (const TUID iid, void** obj) override
	{
		// FUnknown is answered with the IProjectFilter face each time, so a caller comparing root
		// pointers sees one identity for the object.
		if (sameId (iid, FUnknown::iid) || sameId (iid, IProjectFilter::iid))
		{
			addCount ();
			*obj = static_cast<IProjectFilter*> (this);
			return kResultOk;
		}
		// The other behaviours refuse the options interfaces even though the class implements
		// them, so to a caller they are filters without options.
		if (behaviour == Behaviour::kSelective &&
		    (sameId (iid, IProjectFilterOptions::iid) || sameId (iid, IProjectFilterOptions2::iid)))
		{
			addCount ();
			*obj = static_cast<IProjectFilterOptions2*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}

	// ---- IProjectFilterOptions (the selective filter) ----
	tresult unused3 () override { return kNotImplemented; }
	tresult unused4 () override { return kNotImplemented; }
	tresult unused5 () override { return kNotImplemented; }
	tresult unused6 () override { return kNotImplemented; }
	tresult unused7 () override { return kNotImplemented; }
	tresult getExportOptionsView (FUnknown**, const char8**) override { return kResultFalse; }
	tresult getImportOptionsView (FUnknown** view, const char8** skin) override
	{
		// The new view starts with a count of one, and that reference passes to the caller. The
		// skin text is static and must not be freed.
		if (behaviour != Behaviour::kSelective || !view || !skin)
			return kResultFalse;
		*view = new OptionsView;
		*skin = kSelectiveOptionsSkin;
		return kResultOk;
	}
	tresult prepareImport (IPath2*, IProjectAccessor3*) override { return kResultOk; }
	static int32 selectiveTrackCount (int32 kind)
	{
		// Indexed by track kind: two audio, no MIDI, three automation, one video and one marker
		// track. Kinds outside 0 to 4 count as zero.
		static constexpr int32 kCounts[] = {2, 0, 3, 1, 1};
		return kind >= 0 && kind < 5 ? kCounts[kind] : 0;
	}
	tresult countTracks (int32 kind, int32* count) override
	{
		*count = selectiveTrackCount (kind);
		return kResultOk;
	}
	tresult getTrackName (int32 kind, int32 index, char8* name) override
	{
		// Fills the whole field without a terminator: the program cuts it.
		std::memset (name, 'a' + kind, kTextUnits);
		// The first character tells the index and the rest the kind: kind 2, index 1 reads
		// "1ccc...". The digit holds because no kind has more than three tracks.
		name[0] = char8 ('0' + index);
		return kResultOk;
	}
	tresult setTrackImported (int32 kind, int32 index, bool selected) override
	{
		// Selections are kept in call order, and importProject makes one track for each entry.
		if (selected)
			imported.push_back ({kind, index});
		return kResultOk;
	}
	tresult setImportAllMedia () override { return kResultOk; }
	tresult getExportFormat (int32*) override { return kNotImplemented; }
	tresult getTitle (char8* title) override
	{
		std::strcpy (title, "Selective Import");
		return kResultOk;
	}
	tresult countProjects (int32* count) override
	{
		*count = 3;
		return kResultOk;
	}
	tresult getProjectName (int32 index, char8* name) override
	{
		// countProjects reports three projects, but the last has no name to give, so a caller gets
		// "Song 1", "Song 2" and a failure.
		if (index == 2)
			return kResultFalse;
		std::snprintf (name, 2048, "Song %d", index + 1);
		return kResultOk;
	}
	tresult selectProject (int32 index) override
	{
		// Kept as given; importProject puts it at the front of the track names, which shows which
		// project was chosen.
		project = index;
		return kResultOk;
	}
	uint32 addRef () override { return addCount (); }
	uint32 release () override { return dropCount (); }

	tresult initialize (FUnknown* context) override { return context ? kResultOk : kResultFalse; }
	tresult terminate () override
	{
		// keptProject is set near the end of an export, so a run that only imported, or whose
		// export stopped early, makes no late calls.
		if (behaviour == Behaviour::kLate && keptProject)
		{
			// Calls after the run: every one must be answered, none followed.
			float rate = 0;
			lateResults.push_back (keptProject->getSampleRate (&rate));
			int32 count = 0;
			lateResults.push_back (keptProject->countTracks (0, &count));
			lateResults.push_back (keptProject->setProjectName (u"late"));
			if (keptData)
			{
				void* object = nullptr;
				lateResults.push_back (keptData->getNext (&object));
				// keptObject is the event handle that getNext gave during the export, used here
				// after that run has ended.
				lateResults.push_back (keptData->setMuted (keptObject, true));
				// Balances the addRef made in exportProject.
				keptData->release ();
				keptData = nullptr;
			}
			// The results go where the test reads them: the filter's file.
			std::ofstream out (keptFile, std::ios::app);
			// Appended below the exported records, one line per call: three for the project and
			// two more if an event was kept. importProject knows no "late" key and passes over
			// these lines.
			for (tresult result : lateResults)
				out << "late\t" << result << "\n";
		}
		return kResultOk;
	}
	tresult getFilterInfo (ProjectFilterInfo* info) override
	{
		info->flags = ProjectFilterInfo::kImports | ProjectFilterInfo::kExports | ProjectFilterInfo::kTrackKindsGiven |
		              ProjectFilterInfo::kAudioTracks;
		// Replaces the flags set above instead of adding to them: the selective filter offers no
		// export and names no track kinds.
		if (behaviour == Behaviour::kSelective)
			info->flags = ProjectFilterInfo::kImports | ProjectFilterInfo::kSelectiveImport |
			              ProjectFilterInfo::kProjectSelector | ProjectFilterInfo::kImportReadsNoFile |
			              ProjectFilterInfo::kImportIntoActiveProject | ProjectFilterInfo::kImportOptionsView;
		info->fileType.kind = 0x56445046; // 'VDPF'
		// Five bytes: the four letters and their terminator.
		std::memcpy (info->fileType.extension, "vdpf", 5);
		// A description that fills its field: the program cuts it inside.
		std::memset (info->fileType.description, 'D', sizeof (info->fileType.description));
		return kResultOk;
	}

	// Writes the project setup first, then each audio track followed by its events, because
	// importProject adds events to the track line last read. Most getters' results are not
	// checked; the variables are preset, so a refused value is written as its default.
	tresult exportProject (IPath2* file, IProjectAccessor3* project) override
	{
		// Thrown before the target is opened, so no file is created or emptied.
		if (behaviour == Behaviour::kThrowing)
			throw std::runtime_error ("the test filter fails its export");
		const std::string target = pathOf (file);
		if (target.empty () || !project)
			return kInvalidArgument;
		std::ofstream out (target);
		char16 name[kTextUnits] = {};
		project->getProjectName (name);
		out << "project\t" << toUtf8 (name) << "\n";
		float rate = 0;
		project->getSampleRate (&rate);
		out << "rate\t" << number (rate) << "\n";
		int32 depth = 0;
		project->getRecordBitDepth (&depth);
		out << "depth\t" << depth << "\n";
		int32 fps = 0;
		bool drop = false;
		project->getFrameRate (&fps, &drop);
		out << "frames\t" << fps << "\t" << (drop ? 1 : 0) << "\n";
		AccessorTime time = seconds (0);
		project->getProjectStart (&time);
		out << "start\t" << number (time.value) << "\n";
		time = seconds (0);
		project->getProjectLength (&time);
		out << "length\t" << number (time.value) << "\n";
		double position = 0;
		float bpm = 0;
		// The end of the list is found by the first index that is refused. Positions are in ticks
		// at 480 per quarter note, so 960 lies two quarters after the start; the import passes the
		// same 480.
		for (int32 i = 0; project->getTempoEvent (i, 480, &position, &bpm) == kResultOk; i++)
			out << "tempo\t" << number (position) << "\t" << number (bpm) << "\n";
		int32 numerator = 0, denominator = 0;
		for (int32 i = 0; project->getSignatureEvent (i, 480, &position, &numerator, &denominator) == kResultOk; i++)
			out << "signature\t" << number (position) << "\t" << numerator << "\t" << denominator << "\n";

		int32 tracks = 0;
		project->countTracks (0, &tracks);
		for (int32 t = 0; t < tracks; t++)
		{
			void* track = nullptr;
			if (project->getTrack (t, 0, &track) != kResultOk)
				return kResultFalse;
			project->getEventName (track, name);
			out << "track\t" << toUtf8 (name) << "\n";
			// Filled completely before the events are read and left unchanged afterwards, since
			// body points into it.
			std::vector<SegmentRecord> segments;
			IDataAccessor* segmentAccessor = nullptr;
			if (project->createSegmentAccessor (track, 0, &segmentAccessor) != kResultOk || !segmentAccessor)
			{
				if (segmentAccessor)
					segmentAccessor->release ();
				return kResultFalse;
			}
			for (void* segment = nullptr; segmentAccessor->getNext (&segment) == kResultOk;)
			{
				SegmentRecord record;
				if (segmentAccessor->getName (segment, name) == kResultOk)
					record.name = name;
				AccessorTime value = seconds (0);
				segmentAccessor->getStart (segment, &value);
				record.start = value.value;
				value = seconds (0);
				segmentAccessor->getEnd (segment, &value);
				record.end = value.value;
				value = seconds (0);
				segmentAccessor->getOffset (segment, &value);
				record.offset = value.value;
				void* audio = nullptr;
				char16 path[kTextUnits] = {};
				// Without audio, or without a path for it, the text stays empty and the import
				// creates the event without a clip.
				if (segmentAccessor->getAudio (segment, &audio) == kResultOk && project->getMediumPath (audio, path) == kResultOk)
					record.audio = toUtf8 (path);
				segments.push_back (record);
			}
			segmentAccessor->release ();

			IDataAccessor* events = nullptr;
			if (project->createEventAccessor (track, 0, &events) != kResultOk || !events)
				return kResultFalse;
			for (void* event = nullptr; events->getNext (&event) == kResultOk;)
			{
				int32 kind = -1;
				// Only events of kind 0 are written, the kind importProject creates. The preset -1
				// cannot pass for it.
				if (events->getEventKind (event, &kind) != kResultOk || kind != 0)
					continue;
				events->getName (event, name);
				AccessorTime start = seconds (0), length = seconds (0), offset = seconds (0);
				events->getStart (event, &start);
				events->getLength (event, &length);
				events->getOffset (event, &offset);
				float volume = 1;
				events->getVolume (event, &volume);
				bool muted = false;
				events->isMuted (event, &muted);
				AccessorTime fadeIn = seconds (0), fadeOut = seconds (0);
				events->getFadeInLength (event, &fadeIn);
				events->getFadeOutLength (event, &fadeOut);
				// The audio of the event: the longest segment of it.
				const SegmentRecord* body = nullptr;
				// A candidate has the event's name and begins within its span, with 1e-6 s of
				// tolerance at the front for rounding. Example: for an event at 10 s lasting 4 s,
				// segments 10 to 10.5 and 10.5 to 14 both qualify and the second wins. On equal
				// lengths the earlier one stays.
				for (const SegmentRecord& s : segments)
					if (s.name == name && s.start >= start.value - 1e-6 && s.start < start.value + length.value &&
					    (!body || s.end - s.start > body->end - body->start))
						body = &s;
				// Twelve fields are written with or without a matching segment; importProject
				// skips event lines with fewer.
				out << "event\t" << toUtf8 (name) << "\t" << number (start.value) << "\t" << number (length.value)
				    << "\t" << number (offset.value) << "\t" << number (volume) << "\t" << (muted ? 1 : 0) << "\t"
				    << number (fadeIn.value) << "\t" << number (fadeOut.value) << "\t" << (body ? body->audio : "")
				    << "\t" << number (body ? body->start : 0) << "\t" << number (body ? body->offset : 0) << "\n";
				// Only the first event written is kept. The extra reference holds the accessor
				// past the release below, until terminate drops it.
				if (behaviour == Behaviour::kLate && !keptData)
				{
					events->addRef ();
					keptData = events;
					keptObject = event;
				}
			}
			events->release ();
		}
		if (behaviour == Behaviour::kLate)
		{
			// Stored after the track loop, so terminate finds a project only when no track made
			// the export return early.
			keptProject = project;
			keptFile = target;
		}
		// A target that could not be opened is reported here: the stream has been in a failed
		// state since its construction.
		return out.good () ? kResultOk : kResultFalse;
	}

	tresult importProject (IPath2* file, IProjectAccessor3* project) override
	{
		if (behaviour == Behaviour::kThrowing)
			throw std::runtime_error ("the test filter fails its import");
		// Works from the choices made through the options interface; file is not touched and may
		// be null.
		if (behaviour == Behaviour::kSelective)
		{
			for (const auto& [kind, index] : imported)
			{
				void* track = nullptr;
				if (project->createTrack (0, &track) != kResultOk)
					return kResultFalse;
				// this-> is needed because the accessor parameter hides the member of the same
				// name. Project 1, kind 2, index 0 gives "1:2:0". The new track itself is an audio
				// track whatever the chosen kind.
				const std::string name = std::to_string (this->project) + ":" + std::to_string (kind) + ":" + std::to_string (index);
				project->setTrackName (track, fromUtf8 (name).c_str ());
				if (project->insertTrack (track) != kResultOk)
					return kResultFalse;
			}
			return kResultOk;
		}
		std::ifstream in (pathOf (file));
		if (!in || !project)
			return kResultFalse;
		void* track = nullptr;
		IDataAccessor* events = nullptr;
		// Resetting the pointer prevents a second release, and makes event lines count as having
		// no track until the next accessor is opened.
		auto closeTrack = [&] () {
			if (events)
				events->release ();
			events = nullptr;
		};
		std::string line;
		while (std::getline (in, line))
		{
			const std::vector<std::string> f = fields (line);
			if (f.empty ())
				continue;
			const std::string& key = f[0];
			// A missing or non-numeric field reads as 0, so short lines need no checks of their
			// own.
			auto at = [&f] (size_t i) { return i < f.size () ? std::strtod (f[i].c_str (), nullptr) : 0.; };
			if (key == "project" && f.size () > 1)
				project->setProjectName (fromUtf8 (f[1]).c_str ());
			else if (key == "rate")
				project->setSampleRate (float (at (1)));
			else if (key == "depth")
				project->setRecordBitDepth (int32 (at (1)));
			else if (key == "frames")
				project->setFrameRate (int32 (at (1)), at (2) != 0);
			else if (key == "start")
			{
				AccessorTime time = seconds (at (1));
				project->setProjectStart (&time);
			}
			else if (key == "length")
			{
				AccessorTime time = seconds (at (1));
				// false lets the length shrink as well as grow, so the project takes the file's
				// length exactly.
				project->setProjectLength (&time, false);
			}
			else if (key == "tempo")
				project->addTempoEvent (480, at (1), float (at (2)));
			else if (key == "signature")
				project->addSignatureEvent (480, int32 (at (2)), int32 (at (3)), at (1));
			else if (key == "track" && f.size () > 1)
			{
				// Gives back the previous track's accessor before events is overwritten.
				closeTrack ();
				if (project->createTrack (0, &track) != kResultOk)
					return kResultFalse;
				project->setTrackName (track, fromUtf8 (f[1]).c_str ());
				// The event accessor is opened only once the track has been inserted; the event
				// lines that follow go through it.
				if (project->insertTrack (track) != kResultOk ||
				    project->createEventAccessor (track, 0, &events) != kResultOk)
					return kResultFalse;
			}
			else if (key == "event" && events && f.size () >= 12)
			{
				// Reached only with an open track and all twelve fields; other event lines are
				// passed over.
				void* event = nullptr;
				if (events->createEvent (0, &event) != kResultOk)
					return kResultFalse;
				void* clip = nullptr;
				if (!f[9].empty ())
				{
					// Medium kind 1 is an audio clip. A file that cannot be added ends the whole
					// import, while an empty path just leaves the event without a clip.
					if (project->addMediumFromFile (1, fromUtf8 (f[9]).c_str (), &clip) != kResultOk)
						return kResultFalse;
					events->setClip (event, clip);
				}
				AccessorTime start = seconds (at (2)), length = seconds (at (3));
				// The event's audio starts where its audio's own offset says,
				// shifted by where that audio begins inside the event.
				AccessorTime offset = seconds (clip ? at (11) - (at (10) - at (2)) : at (4));
				// Example: an event at 10 s whose segment starts at 10.5 s with offset 2.5 s gets
				// 2.5 - 0.5 = 2 s. With a segment offset of 0.2 s the result would be -0.3 s,
				// which is raised to 0.
				if (offset.value < 0)
					offset.value = 0;
				events->setStart (event, &start);
				events->setLength (event, &length);
				events->setOffset (event, &offset);
				events->setVolume (event, float (at (5)));
				events->setMuted (event, at (6) != 0);
				AccessorTime fadeIn = seconds (at (7)), fadeOut = seconds (at (8));
				events->setFadeInLength (event, &fadeIn);
				events->setFadeOutLength (event, &fadeOut);
				events->setName (event, fromUtf8 (f[1]).c_str ());
				// The event joins the track only here, after all its properties have been set.
				if (events->insertEvent (event) != kResultOk)
					return kResultFalse;
			}
		}
		closeTrack ();
		return kResultOk;
	}

private:
	Behaviour behaviour;
	IProjectAccessor3* keptProject = nullptr;
	// Holds a counted reference from the export until terminate, unlike keptObject, which is a
	// bare handle.
	IDataAccessor* keptData = nullptr;
	void* keptObject = nullptr;
	std::string keptFile;
	std::vector<tresult> lateResults;
	// Pairs of track kind and index, as given to setTrackImported.
	std::vector<std::pair<int32, int32>> imported;
	// -1 until selectProject is called.
	int32 project = -1;
};

// Ties a class ID and its displayed name to the behaviour its filters are built with.
struct ClassEntry
{
	FUID id;
	const char* name;
	Behaviour behaviour;
};

// The position in this table is the class index the factory reports. A new entry needs its own ID,
// since createInstance takes the first match.
const ClassEntry classes[] = {{vdtestfilter::filterId, vdtestfilter::kFilterName, Behaviour::kNormal},
                              {vdtestfilter::throwingId, vdtestfilter::kThrowingName, Behaviour::kThrowing},
                              {vdtestfilter::lateId, vdtestfilter::kLateName, Behaviour::kLate},
                              {vdtestfilter::selectiveId, vdtestfilter::kSelectiveName, Behaviour::kSelective}};
constexpr int32 kClassCount = int32 (sizeof (classes) / sizeof (classes[0]));

// size counts 16-bit units including the terminator and must be at least 1. Longer texts are cut:
// with size 3, "1.0" becomes "1.". The step through unsigned char keeps bytes from 0x80 up from
// being sign-extended.
void widen (char16* out, const char* in, size_t size)
{
	size_t i = 0;
	for (; i + 1 < size && in[i]; i++)
		out[i] = (char16)(unsigned char)in[i];
	out[i] = 0;
}

// Lists the classes table and builds filters from it. One object answers for all three factory
// interface versions through its IModuleFactory3 face.
class Factory : public Counted, public IModuleFactory3
{
public:
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (sameId (iid, FUnknown::iid) || sameId (iid, IModuleFactory::iid) || sameId (iid, IModuleFactory2::iid) ||
		    sameId (iid, IModuleFactory3::iid))
		{
			addCount ();
			*obj = static_cast<IModuleFactory3*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 addRef () override { return addCount (); }
	uint32 release () override { return dropCount (); }
	tresult getFactoryInfo (ModuleFactoryInfo* info) override
	{
		std::strncpy (info->vendor, "Test Vendor", sizeof (info->vendor) - 1);
		info->flags = ModuleFactoryInfo::kUnicodeClasses | ModuleFactoryInfo::kNoCache;
		return kResultOk;
	}
	int32 countClasses () override { return kClassCount; }
	tresult getClassInfo (int32 index, ModuleClassInfo* info) override
	{
		if (index < 0 || index >= kClassCount)
			return kInvalidArgument;
		std::memcpy (info->cid, classes[index].id.toTUID (), 16);
		info->cardinality = 0;
		std::strncpy (info->category, "Project Filter", sizeof (info->category) - 1);
		std::strncpy (info->name, classes[index].name, sizeof (info->name) - 1);
		return kResultOk;
	}
	tresult getClassInfo2 (int32 index, ModuleClassInfo2* info) override
	{
		// Relies on ModuleClassInfo2 beginning with the same fields as ModuleClassInfo, so the
		// shared part is filled through the older record. The version is added only for a valid
		// index.
		if (getClassInfo (index, reinterpret_cast<ModuleClassInfo*> (info)) != kResultOk)
			return kInvalidArgument;
		std::strncpy (info->version, "1.0", sizeof (info->version) - 1);
		return kResultOk;
	}
	tresult getClassInfoUnicode (int32 index, ModuleClassInfoW* info) override
	{
		if (index < 0 || index >= kClassCount)
			return kInvalidArgument;
		std::memcpy (info->cid, classes[index].id.toTUID (), 16);
		info->cardinality = 0;
		std::strncpy (info->category, "Project Filter", sizeof (info->category) - 1);
		// 64 is the room in units that widen may fill, terminator included; it must not exceed the
		// size of the field.
		widen (info->name, classes[index].name, 64);
		widen (info->version, "1.0", 64);
		return kResultOk;
	}
	tresult createInstance (const char* cid, const char* iid, void** obj) override
	{
		*obj = nullptr;
		for (const ClassEntry& entry : classes)
			if (sameId (cid, entry.id))
			{
				// The cast picks one of the two FUnknown bases; a direct conversion from Filter
				// would be ambiguous.
				FUnknown* object = static_cast<IProjectFilter*> (new Filter (entry.behaviour));
				const tresult result = object->queryInterface (iid, obj);
				// Drops the creation reference. After a successful query the count goes from 2 to
				// 1 and the caller owns the filter; after a refused one it reaches 0 and the
				// filter is deleted.
				object->release ();
				return result;
			}
		// No entry has this class ID; the out pointer is already null.
		return kInvalidArgument;
	}
	tresult setHostContext (FUnknown*) override { return kResultOk; }
};

} // namespace

extern "C" {

__attribute__ ((visibility ("default"))) bool bundleEntry (void* bundle)
{
	// The bundle is only tested for null and not kept, so bundleExit has nothing to give back.
	return bundle != nullptr;
}

__attribute__ ((visibility ("default"))) IModuleFactory* GetPluginFactory ()
{
	// Each call makes a separate factory whose first reference belongs to the caller.
	return new Factory;
}

__attribute__ ((visibility ("default"))) void bundleExit () {}
}
