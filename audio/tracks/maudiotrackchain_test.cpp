// A seeded chain of edits on two audio tracks, each step held against a
// plain model: positions counted exactly in 64ths of a sample (every time
// the chain gives lies on them: whole samples, halves between two and
// anywhere else), a piece a run of them, and what a piece plays the one
// rounding rule of playback applied to its exact edges (the nearest sample,
// halves away from zero; its clip from its start less its offset rounded
// once). After each step the tracks' events lie where the model's pieces
// lie, no two overlap, and what the tracks play (the playback flattening,
// rendered) is the model's frames to the sample, so pieces meant to meet
// meet on one sample with no gap nor a frame twice. Undo and redo go back
// and forth through the model's states and give the stored bytes back.
#include "audio/tracks/maudiotrack.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/collectortestsupport.h"
#include "audio/events/maudiocollector.h"
#include "audio/events/maudioevent.h"
#include "audioformats/streams/audiomemorystream.h"
#include "audioformats/streams/audioconvertertestsupport.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/mcommandpreparer.h"
#include "model/data/meditmethods.h"
#include "model/data/mtransfermatrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr double kChainRate = 44100.;
constexpr int64 kChainFrames = 12 * 44100; // the stretch compared, 12 s
constexpr int32 kChainClipFrames = 4 * 44100;

constexpr int64 kChainUnits = 64; // the model's steps in a sample

/** The model's exact position as a time. */
double chainSeconds (int64 units)
{
	return double (units) / (double (kChainUnits) * kChainRate);
}

/** The one rounding rule of playback on an exact position: the nearest
 * sample, halves away from zero. */
int64 chainNearest (int64 units)
{
	return units >= 0 ? (units + kChainUnits / 2) / kChainUnits : -((-units + kChainUnits / 2) / kChainUnits);
}

/** A clip whose frame k holds (base + k + 1) / 8192, exact in float: a frame
 * heard names its clip and place, 0 is silence. */
IPtr<PAudioClip> chainClip (int32 base)
{
	auto memory = adoptPtr (new AudioMemoryStream);
	memory->setSampleSize (32);
	memory->setSampleFormat (2);
	memory->setSampleRate (float (kChainRate));
	std::vector<float> values (static_cast<size_t> (kChainClipFrames));
	for (int32 k = 0; k < kChainClipFrames; k++)
		values[size_t (k)] = float (base + k + 1) / 8192.f;
	memory->write (kChainClipFrames, values.data ());
	return adoptPtr (new PAudioClip (memory.get ()));
}

/** A piece of the model: exact positions [start, end) (in 64ths of a
 * sample) playing its clip (numbered base) with the clip's frame 0 at
 * origin. */
struct ChainPiece
{
	int64 start, end, origin;
	int32 base;
	bool operator== (const ChainPiece& o) const
	{
		return start == o.start && end == o.end && origin == o.origin && base == o.base;
	}
};
using ChainLane = std::vector<ChainPiece>; // in start order, none overlapping

struct ChainModel
{
	std::vector<ChainLane> lanes;

	static void sortLane (ChainLane& lane)
	{
		std::sort (lane.begin (), lane.end (), [] (const ChainPiece& a, const ChainPiece& b) { return a.start < b.start; });
	}
	/** Every piece across at is cut there. */
	static void cutAt (ChainLane& lane, int64 at)
	{
		ChainLane out;
		for (const ChainPiece& p : lane)
			if (p.start < at && at < p.end)
			{
				out.push_back ({p.start, at, p.origin, p.base});
				out.push_back ({at, p.end, p.origin, p.base});
			}
			else
				out.push_back (p);
		lane = out;
	}
	/** What lies in [from, to) goes (after cutting at both). */
	static void clear (ChainLane& lane, int64 from, int64 to)
	{
		cutAt (lane, from);
		cutAt (lane, to);
		lane.erase (std::remove_if (lane.begin (), lane.end (),
		                            [&] (const ChainPiece& p) { return p.start >= from && p.end <= to; }),
		            lane.end ());
	}
	/** Every piece from at on moves by delta. */
	static void shiftFrom (ChainLane& lane, int64 at, int64 delta)
	{
		for (ChainPiece& p : lane)
			if (p.start >= at)
			{
				p.start += delta;
				p.end += delta;
				p.origin += delta;
			}
	}
	/** The pieces of [from, to), cut to it, counted from from. */
	static ChainLane copyOf (const ChainLane& lane, int64 from, int64 to)
	{
		ChainLane out;
		for (const ChainPiece& p : lane)
		{
			const int64 s = std::max (p.start, from), e = std::min (p.end, to);
			if (s < e)
				out.push_back ({s - from, e - from, p.origin - from, p.base});
		}
		return out;
	}
	/** The frames a lane plays over the compared stretch. */
	static std::vector<int64> frames (const ChainLane& lane)
	{
		std::vector<int64> out (size_t (kChainFrames), 0);
		for (const ChainPiece& p : lane)
		{
			const int64 origin = chainNearest (p.origin);
			for (int64 t = std::max<int64> (chainNearest (p.start), 0); t < std::min (chainNearest (p.end), kChainFrames); t++)
				out[size_t (t)] += p.base + (t - origin) + 1;
		}
		return out;
	}
};

struct EditChain : ::testing::Test
{
	audiotest::KernelScope kernels;
	commandtest::Project project;
	std::vector<IPtr<PAudioClip>> clips;
	std::vector<MAudioTrackEvent*> tracks;
	std::vector<IPtr<MEditContext>> contexts;
	std::vector<int32> bases;

	EditChain ()
	{
		// Each edit its own step, however quickly the next follows.
		GActionProcessor::setMergeWindow (0);
		for (int32 t = 0; t < 2; t++)
		{
			auto* track = new MAudioTrackEvent (project.root.get (), MTrackConnection (), t ? u"Two" : u"One");
			EXPECT_TRUE (project.root->getTrackList ()->insertChild (track));
			tracks.push_back (track);
			contexts.push_back (project.context (track));
			bases.push_back (t * 1000000);
			clips.push_back (chainClip (bases.back ()));
		}
	}

	~EditChain () override { GActionProcessor::setMergeWindow (GActionProcessor::kDefaultMergeWindow); }

	MEditMethods& methods (int32 t) { return *contexts[size_t (t)]->getContainerEditMethods (); }
	MEditContext& context (int32 t) { return *contexts[size_t (t)]; }

	/** A take of the clip at start (whole samples), length and offset in samples. */
	void put (int32 t, int64 start, int64 length, int64 offset)
	{
		auto* event = new MAudioEvent (clips[size_t (t)].get ());
		event->setStart (double (start) / kChainRate);
		event->setLength (double (length));
		event->setOffset (double (offset));
		MCommandPreparer preparer (project.root.get ());
		preparer.insertEvent (event, contexts[size_t (t)].get (), true);
		ASSERT_TRUE (preparer.commit (u"Take"));
	}

	std::vector<MAudioEvent*> events (int32 t)
	{
		std::vector<MAudioEvent*> out;
		MDataNode* node = tracks[size_t (t)]->getChildNode ();
		for (int32 i = 0; node && i < node->countChildren (); i++)
			if (auto* e = FCast<MAudioEvent> (node->childAt (i)))
				out.push_back (e);
		std::sort (out.begin (), out.end (), [&] (MAudioEvent* a, MAudioEvent* b) {
			return context (t).getGlobalStart (a) < context (t).getGlobalStart (b);
		});
		return out;
	}

	/** The track played sample by sample, each frame as the number its
	 * clip gives it. */
	std::vector<int64> heard (int32 t)
	{
		PEventQueue queue;
		MAudioCollector collector (0, kChainRate);
		std::vector<int64> out (size_t (kChainFrames), 0);
		if (!collector.collectTrack (tracks[size_t (t)], queue, false))
			return out;
		const std::vector<float> played = collectortest::render (queue, kChainFrames, kChainRate);
		for (size_t f = 0; f < played.size (); f++)
			out[f] = std::llround (double (played[f]) * 8192.);
		queue.clear ();
		return out;
	}

	/** The track's events' edges, in 64ths of a sample (start, end and clip
	 * origin each). */
	std::vector<std::vector<double>> placed (int32 t)
	{
		std::vector<std::vector<double>> out;
		const double scale = double (kChainUnits) * kChainRate;
		for (MAudioEvent* e : events (t))
		{
			MContext& c = context (t);
			out.push_back ({c.getGlobalStart (e) * scale, c.getGlobalEnd (e) * scale,
			                (c.getGlobalStart (e) - c.getGlobalOffset (e)) * scale});
		}
		return out;
	}

	/** The track's events beside the model's pieces, in samples. */
	std::string describe (int32 t, const ChainModel& model)
	{
		std::ostringstream out;
		out.precision (15);
		out << "placed:";
		for (const std::vector<double>& e : placed (t))
			out << " [" << e[0] / kChainUnits << ", " << e[1] / kChainUnits << ") from " << e[2] / kChainUnits;
		out << "\nthe model:";
		for (const ChainPiece& p : model.lanes[size_t (t)])
			out << " [" << double (p.start) / kChainUnits << ", " << double (p.end) / kChainUnits << ") from "
			    << double (p.origin) / kChainUnits;
		return out.str ();
	}

	std::string differs (const ChainModel& model)
	{
		std::ostringstream out;
		out.precision (17);
		for (int32 t = 0; t < 2; t++)
		{
			const ChainLane& want = model.lanes[size_t (t)];
			const std::vector<int64> played = heard (t), expected = ChainModel::frames (want);
			for (int64 f = 0; f < kChainFrames; f++)
				if (played[size_t (f)] != expected[size_t (f)])
				{
					out << "track " << t << " frame " << f << ": heard " << played[size_t (f)] << ", the model "
					    << expected[size_t (f)] << "\n" << describe (t, model);
					return out.str ();
				}
			const std::vector<std::vector<double>> have = placed (t);
			for (size_t i = 0; i < std::max (have.size (), want.size ()); i++)
			{
				auto near = [] (double a, int64 b) { return std::abs (a - double (b)) < 1e-3; };
				if (i < have.size () && i < want.size () && near (have[i][0], want[i].start) &&
				    near (have[i][1], want[i].end) && near (have[i][2], want[i].origin))
					continue;
				out << "track " << t << " piece " << i << " (64ths of a sample): ";
				if (i < have.size ())
					out << "placed [" << have[i][0] << ", " << have[i][1] << ") from " << have[i][2];
				else
					out << "placed none";
				if (i < want.size ())
					out << ", the model [" << want[i].start << ", " << want[i].end << ") from " << want[i].origin;
				else
					out << ", the model none";
				return out.str ();
			}
		}
		return "";
	}
};

} // namespace

TEST_F (EditChain, SeededEditsPlayAsTheSampleModelOfThem)
{
	// Two takes a track, whole samples as a recording leaves them.
	ChainModel model;
	model.lanes.resize (2);
	const int64 u = kChainUnits;
	for (int32 t = 0; t < 2; t++)
	{
		const int64 s0 = 22050 + t * 7, s1 = s0 + 88200 + 3000;
		put (t, s0, 88200, 4410);
		put (t, s1, 66150, 100000);
		model.lanes[size_t (t)] = {{s0 * u, (s0 + 88200) * u, (s0 - 4410) * u, bases[size_t (t)]},
		                           {s1 * u, (s1 + 66150) * u, (s1 - 100000) * u, bases[size_t (t)]}};
	}
	ASSERT_EQ (differs (model), "");

	std::mt19937 random (20270103);
	auto between = [&] (int64 lo, int64 hi) { return std::uniform_int_distribution<int64> (lo, hi) (random); };
	auto pick = [&] (int32 n) { return int32 (between (0, n - 1)); };
	// A position in [lo, hi]: on a whole sample, on the half between two,
	// or anywhere.
	auto position = [&] (int64 lo, int64 hi) {
		const int64 at = between (lo, hi);
		switch (pick (4))
		{
		case 0: return at / u * u;
		case 1: return at / u * u + u / 2;
		default: return at;
		}
	};
	// Clear of every edge of both tracks by 6 samples: the edits take
	// times within a part of a millisecond of an edge as the edge.
	auto clearOfEdges = [&] (int64 at) {
		for (const ChainLane& lane : model.lanes)
			for (const ChainPiece& p : lane)
				if (std::abs (at - p.start) < 6 * u || std::abs (at - p.end) < 6 * u)
					return false;
		return true;
	};
	const int64 second = int64 (kChainRate) * u;

	// Each state with the project's stored bytes: undo and redo give them
	// back to the bit.
	using State = std::pair<ChainModel, commandtest::Bytes>;
	std::vector<State> undo, redo;
	commandtest::Bytes bytes = project.bytes ();
	std::vector<std::string> done;
	for (int32 step = 0; step < 300; step++)
	{
		// 0 and 1 split, 2 and 3 move, 4 cut, 5 delete time, 6 insert
		// silence, 7 paste time, 8 undo; after an undo a redo as often as
		// not.
		const int32 kind = !redo.empty () && pick (2) ? 9 : pick (9);
		const int32 t = pick (2);
		ChainLane& lane = model.lanes[size_t (t)];
		std::ostringstream what;
		what.precision (17);
		MCommandPreparer preparer (project.root.get ());
		bool edited = false;
		const ChainModel before = model;
		if (kind == 8 && !undo.empty ())
		{
			what << "undo";
			ASSERT_TRUE (project.history ()->undo ());
			redo.push_back ({model, bytes});
			std::tie (model, bytes) = undo.back ();
			undo.pop_back ();
			EXPECT_EQ (project.bytes (), bytes) << "undo at step " << step;
		}
		else if (kind == 9 && !redo.empty ())
		{
			what << "redo";
			ASSERT_TRUE (project.history ()->redo ());
			undo.push_back ({model, bytes});
			std::tie (model, bytes) = redo.back ();
			redo.pop_back ();
			EXPECT_EQ (project.bytes (), bytes) << "redo at step " << step;
		}
		else if (kind <= 1 || kind == 8)
		{
			// A split inside a piece, clear of its edges.
			if (lane.empty ())
				continue;
			const ChainPiece p = lane[size_t (pick (int32 (lane.size ())))];
			if (p.end - p.start < 40 * u)
				continue;
			const int64 at = position (p.start + 10 * u, p.end - 10 * u);
			what << "split track " << t << " at " << double (at) / u;
			edited = methods (t).splitRange (preparer, context (t), false, false, nullptr, chainSeconds (at), 0.);
			ChainModel::cutAt (lane, at);
		}
		else if (kind <= 3)
		{
			// A piece moved by whole samples or by any time into the room
			// around it, now and then to meet its neighbour.
			std::vector<size_t> free;
			auto lo = [&] (size_t i) { return (i > 0 ? lane[i - 1].end : 0) - lane[i].start; };
			auto hi = [&] (size_t i) { return (i + 1 < lane.size () ? lane[i + 1].start : kChainFrames * u) - lane[i].end; };
			for (size_t i = 0; i < lane.size (); i++)
				if (hi (i) - lo (i) >= 4 * u)
					free.push_back (i);
			if (free.empty ())
				continue;
			const size_t i = free[size_t (pick (int32 (free.size ())))];
			const ChainPiece p = lane[i];
			int64 delta = 0;
			switch (pick (3))
			{
			case 0: delta = pick (2) ? lo (i) : hi (i); break; // to meet a neighbour
			case 1: delta = between (lo (i) / u + 1, hi (i) / u - 1) * u; break;
			default: delta = between (lo (i), hi (i)); break;
			}
			MAudioEvent* event = events (t)[i];
			const double start = context (t).getGlobalStart (event);
			what << "move track " << t << " piece " << i << " by " << double (delta) / u << " samples";
			preparer.moveEventInside (event, &context (t), 0, event->getVertical (),
			                          context (t).toLocalTime (start + chainSeconds (delta)));
			edited = true;
			lane[i] = {p.start + delta, p.end + delta, p.origin + delta, p.base};
		}
		else
		{
			// A range over both tracks.
			const int64 f0 = position (second / 5, 9 * second);
			const int64 f1 = f0 + position (second / 100, 3 * second / 2);
			const int64 p0 = position (second / 5, 9 * second);
			if (!clearOfEdges (f0) || !clearOfEdges (f1) || (kind == 7 && !clearOfEdges (p0)))
				continue;
			const double s = chainSeconds (f0), l = chainSeconds (f1) - s;
			what << (kind == 4 ? "cut" : kind == 5 ? "delete time" : kind == 6 ? "insert silence" : "paste time")
			     << " [" << double (f0) / u << ", " << double (f1) / u << ")";
			if (kind == 7)
				what << " at " << double (p0) / u;
			for (int32 k = 0; k < 2; k++)
			{
				ChainLane& each = model.lanes[size_t (k)];
				if (kind == 4)
				{
					edited |= methods (k).deleteRange (preparer, context (k), false, nullptr, false, s, l);
					ChainModel::clear (each, f0, f1);
				}
				else if (kind == 5)
				{
					edited |= methods (k).deleteTime (preparer, context (k), false, false, nullptr, s, l);
					ChainModel::clear (each, f0, f1);
					ChainModel::shiftFrom (each, f1, f0 - f1);
				}
				else if (kind == 6)
				{
					const MTransferSpans spans = MTransferSpans::fromSeconds (context (k), s, l);
					edited |= methods (k).insertTime (preparer, context (k), spans, false, false, nullptr);
					ChainModel::cutAt (each, f0);
					ChainModel::shiftFrom (each, f0, f1 - f0);
				}
				else
				{
					// Paste Time: the copied range, time made for it at the
					// place, then the copy put there.
					IPtr<MTransferTrack> copied =
					    IPtr<MTransferTrack>::adopt (methods (k).copyRange (context (k), 0, 0, s, l));
					const MTransferSpans spans = MTransferSpans::fromSeconds (context (k), chainSeconds (p0), l);
					edited |= methods (k).insertTime (preparer, context (k), spans, false, false, nullptr);
					if (copied)
						edited |= methods (k).pasteTransfer (preparer, context (k), *copied, spans, 0x80, 0);
					const ChainLane copy = ChainModel::copyOf (each, f0, f1);
					ChainModel::cutAt (each, p0);
					ChainModel::shiftFrom (each, p0, f1 - f0);
					for (const ChainPiece& c : copy)
						each.push_back ({c.start + p0, c.end + p0, c.origin + p0, c.base});
					ChainModel::sortLane (each);
				}
			}
		}
		if (what.str () != "undo" && what.str () != "redo")
		{
			// An edit that changed nothing records nothing (and the model
			// then holds what it held).
			if (edited && preparer.commit (u"Edit"))
			{
				undo.push_back ({before, bytes});
				redo.clear ();
				bytes = project.bytes ();
			}
		}
		done.push_back (what.str ());
		const std::string fault = differs (model);
		if (!fault.empty ())
		{
			std::string trail;
			for (size_t k = done.size () > 8 ? done.size () - 8 : 0; k < done.size (); k++)
				trail += "\n  " + done[k];
			FAIL () << "after step " << step << " (" << what.str () << "): " << fault << "\nthe last steps:" << trail;
		}
	}
	EXPECT_GT (done.size (), 150u) << "the chain edits for most of its steps";
}
