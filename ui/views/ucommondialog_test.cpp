#include "ui/views/ucommondialog.h"

#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct CommonDialogScope : uitest::HeadlessScope
{
	UController controller {1};
};

} // namespace

// The number dialog answers the entered number on OK (the initial value kept
// within the range; the focused field steps it with the arrow keys) and 0
// when cancelled, saying so to a caller that asks.
TEST (CommonDialog, AsksForANumberWithinItsRange)
{
	CommonDialogScope scope;
	struct Case
	{
		int32 value, minimum, maximum;
		std::vector<uint32> keys;
		int32 answer;
	} cases[] = {
	    {1, 1, 500, {0xFF0D}, 1},                 // Return confirms the initial value
	    {5, 0, 3, {0xFF0D}, 3},                   // the range applies to the initial value
	    {2, 1, 500, {0xFF1B}, 0},                 // Escape cancels
	    {1, 1, 500, {0xFF52, 0xFF52, 0xFF0D}, 3}, // Up steps the focused field
	    {500, 1, 500, {0xFF52, 0xFF0D}, 500},     // never past the maximum
	    {1, 1, 500, {0xFF08, '4', '2', 0xFF0D}, 42}, // typed into the field, Return confirms
	    {1, 1, 500, {0xFF08, '9', '9', '9', 0xFF0D}, 500}, // the range applies to the typed number
	    {1, 1, 500, {0xFF08, '7', 0xFF1B, 0xFF1B}, 0},     // Escape leaves the field, then cancels
	};
	for (const Case& c : cases)
	{
		int32 delay = 50;
		for (uint32 keysym : c.keys)
		{
			HeadlessKeyEvent key;
			key.keysym = keysym;
			scope.platform ().postKey (key, true, delay);
			scope.platform ().postKey (key, false, delay + 5);
			delay += 20;
		}
		bool cancelled = false;
		EXPECT_EQ (UCommonDialog::askNumber (u"Add Audio Tracks", u"Number of audio tracks", c.value, c.minimum, c.maximum,
		                                     &cancelled),
		           c.answer)
		    << c.value << " " << c.keys.size ();
		EXPECT_EQ (cancelled, c.keys.back () == 0xFF1B) << c.value << " " << c.keys.size ();
	}
}
