#include "ui/controls/upopupinput.h"

#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/upopupwindow.h"
#include "values/uintvalue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Sees the keys that the number input lets through.
struct PopupInputKeyRecorder : IKeyboardHook
{
	std::vector<char16> seen;
	bool onKeyDown (const UKeyCode& key) override
	{
		seen.push_back (key.character);
		return true;
	}
	bool onKeyUp (const UKeyCode&) override { return false; }
};

class PopupInputTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};

	void type (const std::vector<uint32>& keysyms, int32 startMs = 50, int32 stepMs = 20)
	{
		int32 delay = startMs;
		for (uint32 keysym : keysyms)
		{
			HeadlessKeyEvent key;
			key.keysym = keysym;
			scope.platform ().postKey (key, true, delay);
			scope.platform ().postKey (key, false, delay + 5);
			delay += stepMs;
		}
	}
};

constexpr uint32 kKeyBackspace = 0xFF08, kKeyDelete = 0xFFFF, kKeyReturn = 0xFF0D, kKeyPadEnter = 0xFF8D,
                 kKeyEscape = 0xFF1B, kKeyPad5 = 0xFFB5;

} // namespace

// Digits append, Backspace and Del take the last one away, Return and Enter
// accept, Esc cancels; a number beyond 32 bits stops at the range's end.
TEST_F (PopupInputTest, TypesTheNumberByKeys)
{
	struct Case
	{
		std::vector<uint32> keys;
		int32 options;
		bool accepted;
		int32 result;
	};
	const Case cases[] = {
	    {{'1', '2', kKeyBackspace, '7', kKeyReturn}, 1, true, 17},
	    {{'0', '5', kKeyReturn}, 1, true, 5},
	    {{'4', kKeyPad5, kKeyPadEnter}, 1, true, 45},
	    {{'8', '3', kKeyDelete, kKeyReturn}, 1, true, 8},
	    {{kKeyReturn}, 1, false, -1},                      // no digit: no number
	    {{'3', kKeyBackspace, kKeyReturn}, 1, false, -1},  // back to nothing
	    {{kKeyReturn}, 0, true, 0},                        // without the option 0 is a number
	    {{'6', kKeyEscape}, 1, false, -1},
	    {{'9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', kKeyReturn}, 1, true, 0x7FFFFFFF},
	};
	for (const Case& c : cases)
	{
		type (c.keys);
		int32 result = -1;
		EXPECT_EQ (UPopupInput::askNumber (result, u"Locate", c.options, 0, 0), c.accepted) << c.keys.size ();
		EXPECT_EQ (result, c.result) << c.keys.size ();
		EXPECT_EQ (getRunningPopup (), nullptr);
	}
}

// The timer accepts like Return: 2.5 s after the start without a digit (not
// accepted under option 1), 0.7 s after the last digit.
TEST_F (PopupInputTest, ClosesByItselfAfterAPause)
{
	int32 result = -1;
	EXPECT_FALSE (UPopupInput::askNumber (result, u"Bar", 1, 2500, 700));
	EXPECT_EQ (result, -1);

	type ({'2', '4'}, 100, 300); // 300 ms apart: within the digit pause
	EXPECT_TRUE (UPopupInput::askNumber (result, u"Bar", 1, 2500, 700));
	EXPECT_EQ (result, 24);
}

// Keys the input does not use reach the rest of the application; its hook
// is gone once the popup closed.
TEST_F (PopupInputTest, OtherKeysPassOn)
{
	PopupInputKeyRecorder behind;
	controller.addKeyboardHook (&behind);
	type ({'x', '3', 'y', kKeyReturn});
	auto value = adoptPtr (new UIntValue (0, 100));
	EXPECT_TRUE (UPopupInput::runNumberInput (value.get (), nullptr, 65, 1, 0, 0));
	EXPECT_EQ (value->getValue (), 3);
	EXPECT_EQ (behind.seen, (std::vector<char16> {u'x', u'y'}));
	EXPECT_EQ (controller.firstKeyboardHook (), &behind);
	controller.removeKeyboardHook (&behind);

	// The range of the value limits the typed number.
	type ({'7', '7', kKeyReturn});
	auto small = adoptPtr (new UIntValue (0, 50));
	EXPECT_TRUE (UPopupInput::runNumberInput (small.get (), u"Track", 40, 1, 0, 0));
	EXPECT_EQ (small->getValue (), 50);
}
