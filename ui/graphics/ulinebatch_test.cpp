/*
 * Replays lists of lines through a batch into a recording device and compares the drawLines calls
 * that come out. The helper supplies the view, port and batch, so a case is just its input lines
 * and the expected text.
 */
#include "ui/graphics/ulinebatch.h"

#include "core/iptr.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/udrawport.h"
#include "ui/views/uview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The lines a batch hands over, one "drawLines ..." entry per flush.
std::vector<std::string> batchDraws (const std::vector<std::vector<int32>>& lines, int32 capacity = 512)
{
	auto device = IPtr<uitest::RecordingDrawDevice>::adopt (new uitest::RecordingDrawDevice);
	auto root = IPtr<UView>::adopt (new UView (URect (0, 0, 1000, 1000)));
	root->setDrawDevice (device.get ());
	{
		// The batch is declared after the port and so destroyed first; its last flush still finds
		// the port alive.
		UDrawPort port (root.get ());
		ULineBatch batch (port, capacity);
		for (const auto& l : lines)
		{
			// An empty entry in the list stands for an explicit flush.
			if (l.empty ())
				batch.flush ();
			else
				batch.addLine (l[0], l[1], l[2], l[3]);
		}
	}
	// Read only after the batch is gone, so that the lines flushed by its destructor are included.
	std::vector<std::string> draws;
	for (const std::string& call : device->take ())
		if (call.rfind ("drawLines", 0) == 0)
			draws.push_back (call);
	return draws;
}

} // namespace

// In the reversed case 15 to 8 is first turned into 8 to 15; its start lies within 0 to 10, so the
// result is 0 to 15. A start at 11 leaves a gap and stays separate. A line that reaches past both
// ends of the last one has neither end inside it and is stored on its own.
TEST (ULineBatch, JoinsTouchingStrokesOnOneRowOrColumn)
{
	struct Case
	{
		const char* what;
		std::vector<std::vector<int32>> lines;
		std::vector<std::string> draws;
	} cases[] = {
	    {"touching verticals", {{5, 0, 5, 10}, {5, 10, 5, 20}}, {"drawLines 5,0,5,20"}},
	    {"overlap, reversed", {{5, 0, 5, 10}, {5, 15, 5, 8}}, {"drawLines 5,0,5,15"}},
	    {"horizontals", {{0, 3, 10, 3}, {4, 3, 30, 3}}, {"drawLines 0,3,30,3"}},
	    {"reversed horizontal normalised", {{10, 3, 0, 3}}, {"drawLines 0,3,10,3"}},
	    {"covering both ends", {{5, 3, 5, 5}, {5, 0, 5, 10}}, {"drawLines 5,3,5,5,5,0,5,10"}},
	    {"other column", {{5, 0, 5, 10}, {6, 0, 6, 10}}, {"drawLines 5,0,5,10,6,0,6,10"}},
	    {"gap", {{5, 0, 5, 10}, {5, 11, 5, 20}}, {"drawLines 5,0,5,10,5,11,5,20"}},
	    {"diagonals never", {{0, 0, 10, 10}, {0, 0, 10, 10}}, {"drawLines 0,0,10,10,0,0,10,10"}},
	    {"only with the last", {{5, 0, 5, 10}, {6, 0, 6, 10}, {5, 10, 5, 20}}, {"drawLines 5,0,5,10,6,0,6,10,5,10,5,20"}},
	    {"not across a flush", {{5, 0, 5, 10}, {}, {5, 10, 5, 20}}, {"drawLines 5,0,5,10", "drawLines 5,10,5,20"}},
	};
	for (const Case& c : cases)
		EXPECT_EQ (batchDraws (c.lines), c.draws) << c.what;

	// A full buffer goes at once.
	EXPECT_EQ (batchDraws ({{0, 0, 1, 1}, {2, 2, 3, 3}, {4, 4, 5, 5}}, 2),
	           (std::vector<std::string> {"drawLines 0,0,1,1,2,2,3,3", "drawLines 4,4,5,5"}));
	EXPECT_TRUE (batchDraws ({}).empty ()) << "nothing buffered, nothing drawn";
}
