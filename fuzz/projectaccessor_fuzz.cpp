// A fuzzed project filter: the input is a program of calls a filter makes on
// the project accessor and the data accessors it hands out, with arbitrary
// arguments: handles it got, stale ones and made-up pointers, times of any
// kind and rate, texts, curve arrays, media paths. After the run the same
// program goes on against the finished accessors (late calls). Every call
// must answer a result code, never reach memory it was not given.
//
// Input: one mode byte (bit 0: an export run, else an import; bit 1: import
// into an existing project; bits 2 to 4: the export's media mode), then
// operations: one opcode byte and the bytes its arguments read.
#include "fuzztarget.h"

#include "app/exchange/pdataaccessor.h"
#include "app/exchange/pprojectaccessor.h"
#include "app/project/parrangement.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "audio/tracks/maudiotrack.h"
#include "core/iptr.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "pool/ppool.h"
#include "storage/fattributes.h"
#include "storage/fnpath.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace projectaccessor_fuzz {

using Exchange::AccessorTime;
using Exchange::IDataAccessor;
using Exchange::IDataAccessor3;

// Carries what the program of calls has gathered so far. Pointers that calls return go through
// keep into handles and come back as arguments through handle; addAccessor and accessor do the
// same for data accessors. The input and the project accessor are held by reference and must
// outlive it.
struct Run
{
	vdfuzz::Input& in;
	PProjectAccessor& project;
	// Bare pointers without a reference. Entries are not taken out when their object is removed or
	// deleted, which is how later steps come to pass stale handles.
	std::vector<void*> handles;
	// Each entry stands for one reference, given back either by the default case of step, which
	// also erases the entry, or by the last loop of fuzzOne.
	std::vector<IDataAccessor3*> accessors;

	// Picks from 0xF0 up make a pointer from the input: 0xF4 with the value 0x10 gives 0x10 << 4,
	// or 0x100. Lower picks choose a kept handle, so 5 with three handles gives index 2. While
	// none are kept, every pick makes a pointer, which can also be null.
	void* handle ()
	{
		const uint8_t pick = in.byte ();
		if (pick >= 0xF0 || handles.empty ())
			return reinterpret_cast<void*> (uintptr_t (in.u32 ()) << (pick & 7));
		return handles[pick % handles.size ()];
	}
	void keep (void* h)
	{
		// Null is dropped, so a failed call that leaves its result null adds nothing. Duplicates
		// are kept, and the limit of 64 stays within what one pick byte can index.
		if (h && handles.size () < 64)
			handles.push_back (h);
	}
	// Reads its index byte only when there is an accessor. Without one, the cases that need it
	// stop after their opcode, and the next byte is a new opcode.
	IDataAccessor3* accessor () { return accessors.empty () ? nullptr : accessors[in.byte () % accessors.size ()]; }
	double number ()
	{
		// The lowest bit chooses the form. If it is clear, the top 31 bits are divided by 64, so
		// the result is never negative and stays below 33554432: an upper half of 128 becomes 64
		// after the shift and gives 1.0. Negative numbers and NaN come only with the lowest bit
		// set.
		uint64_t bits = (uint64_t (in.u32 ()) << 32) | in.u32 ();
		double value;
		std::memcpy (&value, &bits, sizeof (value));
		// Half of the numbers are small and plain, half any bit pattern.
		return (bits & 1) ? value : double (int32_t (bits >> 33)) / 64.;
	}
	AccessorTime time ()
	{
		const uint8_t kind = in.byte ();
		// One byte decides two fields: 0x1E gives 30 for the second and 30 % 7 - 1 = 1 for the
		// third, whose range is -1 to 5. With the high bit set the second is a number from the
		// input instead. Braces evaluate from left to right, so the first number is read first.
		return AccessorTime {number (), (kind & 0x80) ? number () : double (kind & 0x7F), int32 (int8_t (kind % 7) - 1), 0};
	}
	std::u16string text ()
	{
		// Up to 39 units. Setting bit 0x20 keeps each of them from being zero, so a callee reading
		// c_str () sees the full length.
		std::u16string out (in.byte () % 40, u'a');
		for (char16& c : out)
			c = char16 (in.byte () | 0x20);
		return out;
	}
	void addAccessor (IDataAccessor* made)
	{
		// The cast is unchecked and relies on the accessors handed out being IDataAccessor3
		// objects.
		if (made)
			accessors.push_back (static_cast<IDataAccessor3*> (made));
	}
	void step ();
};

// Runs one operation. How many bytes it takes depends on the case, so a changed read shifts the
// meaning of all the input behind it, the seeds included.
void Run::step ()
{
	const uint8_t op = in.byte ();
	AccessorTime record {};
	void* out = nullptr;
	// The getters receive no length with these buffers, so the sizes must cover the longest text
	// and ID they write.
	char16 buffer[Exchange::kTextUnits];
	char8 id[Exchange::kIdBytes];
	IDataAccessor3* data = nullptr;
	// Opcodes wrap, so 50 runs case 18; only 31 of the 32 values falls to the default.
	switch (op % 32)
	{
		// The ranges reach past both ends on purpose of the arithmetic: -8 to 247 for the first
		// argument and -1 to 5 for the second.
		case 0: project.getTrack (int32 (in.byte ()) - 8, int32 (in.byte () % 7) - 1, &out), keep (out); break;
		case 1:
		{
			IDataAccessor* made = nullptr;
			project.createEventAccessor (handle (), in.byte () % 4, &made);
			addAccessor (made);
			break;
		}
		case 2:
		{
			IDataAccessor* made = nullptr;
			project.createSegmentAccessor (handle (), in.byte () % 6, &made);
			addAccessor (made);
			break;
		}
		case 3: project.createTrack (in.byte () % 6, &out), keep (out); break;
		case 4: project.insertTrack (handle ()); break;
		case 5: project.removeTrack (handle ()); break;
		case 6: project.getMedium (in.byte () % 3, in.byte () % 4, &out), keep (out); break;
		case 7:
		{
			static const char16* const kPaths[] = {u"/nonexistent/take.wav", u"relative.wav", u"", u"/nonexistent/a b.aif"};
			project.addMediumFromFile (in.byte () % 3, kPaths[in.byte () % 4], &out);
			keep (out);
			break;
		}
		case 8:
		{
			void* medium = handle ();
			int32 n = 0;
			float rate = 0;
			project.getMediumFrameCount (medium, &n);
			project.getMediumSampleRate (medium, &rate);
			project.getMediumChannelCount (medium, &n);
			project.getMediumPath (medium, buffer);
			project.getMediumName (medium, buffer);
			project.getMediumID (medium, id);
			project.getMediumOriginTime (medium, &record);
			break;
		}
		case 9:
		{
			void* medium = handle ();
			record = time ();
			project.setMediumOriginTime (medium, &record);
			std::string text (in.byte () % 40, 'x');
			project.setMediumID (medium, text.c_str ());
			project.markMediumCreated (medium);
			// Last in this case, so the calls above had the medium first. Its handle stays in the
			// list for later steps.
			if (in.byte () & 1)
				project.deleteMedium (medium);
			else
				project.removeMedium (medium);
			break;
		}
		case 10: project.setSampleRate (float (number ())); break;
		case 11: project.setFrameRate (int32 (in.byte ()), in.byte () & 1), project.setFrameRateValue (in.byte () & 1, float (number ())); break;
		case 12: record = time (), project.setProjectStart (&record), project.getProjectStart (&record); break;
		case 13: record = time (), project.setProjectLength (&record, in.byte () & 1), project.getProjectLength (&record); break;
		// The byte is taken as signed, so 0xF0 becomes -16 and negative values are tried too.
		case 14: project.addTempoEvent (int32 (int8_t (in.byte ())), number (), float (number ())); break;
		case 15: project.addSignatureEvent (int32 (int8_t (in.byte ())), int32 (int8_t (in.byte ())), int32 (in.byte ()), number ()); break;
		case 16:
		{
			double position = 0;
			float bpm = 0;
			int32 a = 0, b = 0;
			// Index runs from -2 to 253. It is read before ticks, as declarators are evaluated in
			// order, and both then serve the getters and the removals.
			const int32 index = int32 (in.byte ()) - 2, ticks = int32 (int8_t (in.byte ()));
			project.getTempoEvent (index, ticks, &position, &bpm);
			project.getSignatureEvent (index, ticks, &position, &a, &b);
			if (in.byte () & 1)
				project.removeTempoEvent (index, ticks), project.removeSignatureEvent (index, ticks);
			break;
		}
		case 17:
		{
			void* track = handle ();
			int32 value = 0;
			double rate = 0;
			std::u16string name = text ();
			project.setTrackName (track, name.c_str ());
			project.getEventName (track, buffer);
			project.getTrackKind (track, &value);
			project.getTrackFlags (track, &value);
			project.setTrackLocked (track, in.byte () & 1);
			project.setTrackProtected (track, in.byte () & 1);
			project.getTrackTimeFormat (track, &value, &rate);
			project.setTrackTimeFormat (track, int32 (in.byte () % 6) - 1, number ());
			break;
		}
		case 18:
			if ((data = accessor ()))
				data->getNext (&out), keep (out);
			break;
		case 19:
			if ((data = accessor ()))
				data->createEvent (in.byte () % 9, &out), keep (out);
			break;
		case 20:
			if ((data = accessor ()))
				(in.byte () & 1) ? data->insertEvent (handle ()) : data->removeEvent (handle ());
			break;
		case 21:
			if ((data = accessor ()))
			{
				void* event = handle ();
				record = time ();
				// The choice is read after the handle and the time, so a byte of 7 here means 7 %
				// 5 = 2 and calls setEnd.
				switch (in.byte () % 5)
				{
					case 0: data->setStart (event, &record); break;
					case 1: data->setLength (event, &record); break;
					case 2: data->setEnd (event, &record); break;
					case 3: data->setOffset (event, &record); break;
					default: data->setSnapPoint (event, &record); break;
				}
			}
			break;
		case 22:
			if ((data = accessor ()))
			{
				void* object = handle ();
				// The record starts with a time from the input and is handed on from getter to
				// getter, so each begins with whatever the one before left in it.
				record = time ();
				data->getStart (object, &record);
				data->getLength (object, &record);
				data->getEnd (object, &record);
				data->getOffset (object, &record);
				data->getSnapPoint (object, &record);
				data->getFadeInLength (object, &record);
				data->getFadeOutLength (object, &record);
			}
			break;
		case 23:
			if ((data = accessor ()))
			{
				void* event = handle ();
				std::u16string name = text ();
				data->setName (event, name.c_str ());
				data->getName (event, buffer);
				int32 kind = 0;
				data->getEventKind (event, &kind);
			}
			break;
		case 24:
			if ((data = accessor ()))
			{
				void* event = handle ();
				record = time ();
				(in.byte () & 1) ? data->setFadeInLength (event, &record) : data->setFadeOutLength (event, &record);
			}
			break;
		case 25:
			if ((data = accessor ()))
			{
				void* event = handle ();
				const int32 count = in.byte () % 12;
				// One element more than count, so that data () points at storage even for a count
				// of 0 and a null pointer comes only from the arrays flag below.
				std::vector<double> xs (size_t (count) + 1), ys (size_t (count) + 1);
				for (int32 i = 0; i < count; i++)
					xs[size_t (i)] = number (), ys[size_t (i)] = number ();
				// When false, one array is passed as null although count may be above 0: the first
				// for the fade-in and volume curves, the second for the fade-out curve.
				const bool arrays = in.byte () & 1;
				const int32 shape = in.byte () % 3;
				switch (in.byte () % 3)
				{
					case 0: data->setFadeInCurve (event, shape, count, arrays ? xs.data () : nullptr, ys.data ()); break;
					case 1: data->setFadeOutCurve (event, shape, count, xs.data (), arrays ? ys.data () : nullptr); break;
					default: data->setVolumeCurve (event, shape, count, arrays ? xs.data () : nullptr, ys.data ()); break;
				}
			}
			break;
		case 26:
			if ((data = accessor ()))
			{
				// A filter asks for the count first, then sizes its arrays.
				void* object = handle ();
				int32 shape = 0, count = 0;
				double value = 0;
				for (int32 which = 0; which < 2; which++)
				{
					auto get = which ? &IDataAccessor3::getFadeOutCurve : &IDataAccessor3::getFadeInCurve;
					// The arrays are made only after a successful answer with a count from 0 to
					// 4095. This keeps a wild count from turning into a huge allocation, and the
					// second call gets the same count with arrays that hold it.
					if ((data->*get) (object, &shape, &count, nullptr, nullptr) == kResultOk && count >= 0 && count < 4096)
					{
						std::vector<double> xs (size_t (count) + 1), ys (size_t (count) + 1);
						(data->*get) (object, &shape, &count, xs.data (), ys.data ());
					}
				}
				data->getFadeInValue (object, &value, number ());
				data->getFadeOutValue (object, &value, number ());
				bool flag = false;
				data->hasFadeIn (object, &flag);
				data->hasFadeOut (object, &flag);
				data->hasVolumeCurve (object, &flag);
				data->getVolumeValue (object, &value, number ());
			}
			break;
		case 27:
			if ((data = accessor ()))
			{
				void* object = handle ();
				float gain = 0;
				data->setVolume (object, float (number ()));
				data->getVolume (object, &gain);
				data->setMuted (object, in.byte () & 1);
				// The whole 32-bit range is used, negative values included: 0xFFFFFFFF arrives as
				// -1.
				data->setPriority (object, int32 (in.u32 ()));
				data->setLane (object, int32 (in.u32 ()));
				data->setClip (object, handle ());
			}
			break;
		case 28:
			if ((data = accessor ()))
			{
				void* object = handle ();
				// The result variable is not cleared between these calls, so a getter that leaves
				// it alone makes keep store the previous pointer once more.
				data->getAudio (object, &out), keep (out);
				data->getNextCrossfadePartner (object, &out), keep (out);
				data->getPreviousCrossfadePartner (object, &out), keep (out);
				data->createCrossfade (object, handle ());
			}
			break;
		case 29:
			if ((data = accessor ()))
			{
				IDataAccessor* child = nullptr;
				data->openChildren (handle (), in.byte () % 4, &child);
				addAccessor (child);
			}
			break;
		case 30:
			if ((data = accessor ()))
			{
				int32 count = 0;
				data->countEvents (&count);
				data->reset ();
				data->getTrack (&out), keep (out);
			}
			break;
		default:
			// An even byte does nothing, so accessors also live on through this opcode.
			if (!accessors.empty () && (in.byte () & 1))
			{
				const size_t which = in.byte () % accessors.size ();
				accessors[which]->release ();
				// The entry must go together with its reference, or a later step would use it and
				// the end of fuzzOne would release it again.
				accessors.erase (accessors.begin () + std::ptrdiff_t (which));
			}
			break;
	}
}

// Builds a small project, lets Run work on it and then takes everything down in order: finish, the
// remaining data accessors, the project accessor, the document, and last the installed MProject.
int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	MProject projects;
	// The local project list is installed before the document exists and replaced only after the
	// inner block has destroyed it. The previous one must be put back because this one lives on
	// the stack.
	MProject* previousProject = MProject::install (&projects);
	{
		auto document = adoptPtr (new PArrangement (nullptr));
		MRoot* root = document->getRoot ();
		root->setSetupAttributes (adoptPtr (new FAttributes).get ());
		auto* track = new MAudioTrackEvent (root, MTrackConnection (), u"In 1");
		root->getTrackList ()->insertChild (track);
		auto clip = adoptPtr (new PAudioClip (adoptPtr (new FNPath (u"/nonexistent/take.wav", FPath::kFile)).get ()));
		// The cast gives null for another kind of pool, and the clip is then used by the events
		// without being added.
		if (auto* pool = FCast<PPool> (root->getPoolObject ()))
			pool->addMedium (clip.get ());
		for (double start : {0.0, 1.0})
		{
			// Both events use the same clip, so the run meets a medium with more than one user.
			// Each has a length of 72000 and a linear fade-in of 4800.
			auto* event = new MAudioEvent (clip.get ());
			event->setStart (start);
			event->setLength (48000 * 1.5);
			event->setFadeIn (new MFadeIn (MFade::createLinearFadeInCurve (4800)));
			track->getChildNode ()->insertChild (event);
		}
		PExportParameters exportParameters;
		// Mode 0x15 is an export with media mode 5, since 0x15 >> 2 is 5. Bit 5 lies outside that
		// field and turns on the range: 0x21 is an export with media mode 0 and rangeOnly set.
		exportParameters.mediaMode = (mode >> 2) & 7;
		exportParameters.rangeOnly = (mode & 0x20) != 0;
		exportParameters.rangeEnd = 2;
		PImportParameters importParameters;
		importParameters.intoExistingProject = (mode & 2) != 0;
		const bool exporting = mode & 1;
		// Exactly one of the two parameter pointers is set, and that decides the direction. Both
		// structures are declared earlier in the block and so outlive the accessor.
		auto accessor = std::make_unique<PProjectAccessor> (document.get (), exporting ? &exportParameters : nullptr,
		                                                    exporting ? nullptr : &importParameters);
		Run run {input, *accessor, {}, {}};
		// Every step reads at least its opcode, and the cap bounds the time a long input of short
		// operations can take.
		for (int32 steps = 0; !input.empty () && steps < 400; steps++)
			run.step ();
		// Finishing does not destroy the accessor; it and the data accessors in run remain valid
		// objects until the block ends.
		accessor->finish ();
		// Late calls: the same program against the finished accessors.
		for (int32 steps = 0; !input.empty () && steps < 100; steps++)
			run.step ();
		// Only what the default case of step has not released is still listed, so each reference
		// is given back once.
		for (IDataAccessor3* left : run.accessors)
			left->release ();
	}
	MProject::install (previousProject);
	return 0;
}

// The bytes follow the case numbers and reads of step. In the last seed, 14 is followed by 120 and
// sixteen bytes for two numbers, and 15 then starts the next operation.
void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// Export: the track, its events and segments, their times and fades.
	seeds.push_back ({0x01, 0, 0, 0, 1, 0, 0, 18, 0, 18, 0, 22, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 1,
	                  2, 0, 3, 18, 1, 28, 1, 2, 27, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
	// Consolidating streams, then late calls.
	seeds.push_back ({0x15, 0, 0, 0, 2, 0, 3, 18, 0, 28, 1, 2, 31, 1, 0, 18, 0, 22, 1, 1});
	// Import: a new track, an event on a new medium, times and curves.
	seeds.push_back ({0x00, 3, 0, 4, 0, 1, 0, 0, 7, 1, 0, 19, 0, 0, 6, 1, 0, 21, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
	                  20, 0, 1, 2, 25, 0, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 14, 0, 0, 0,
	                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
	// Import into an existing project: tempo and signature.
	seeds.push_back ({0x02, 14, 120, 0, 0, 0, 0, 0, 0, 0, 0, 0x42, 0xF0, 0, 0, 0, 0, 0, 0, 15, 120, 3, 4, 0, 0, 0, 0, 0,
	                  0, 0, 0, 16, 2, 120, 1, 10, 0x47, 0x2C, 0x44, 0, 0, 0, 0, 0});
}

} // namespace projectaccessor_fuzz

VD_FUZZ_TARGET (projectaccessor, projectaccessor_fuzz::fuzzOne, projectaccessor_fuzz::writeSeeds)
