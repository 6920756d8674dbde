// The user interface of the control room's view tests: the headless
// platform with one 1920 x 1080 display, a controller, and a wizard with the
// skin text given made current (the previous one back at the end). Tests
// only; main thread. Header only.
#pragma once

#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/skins/uiwizard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace ControlRoomTest {

struct ControlRoomSkinScope : uitest::HeadlessScope
{
	UController controller {1};
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);

	explicit ControlRoomSkinScope (const std::string& text)
	{
		platform ().setDisplays ({Rect (0, 0, 1920, 1080)}, {Rect (0, 25, 1920, 1080)});
		String error, context;
		EXPECT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context)) << error.text8 ();
	}
	~ControlRoomSkinScope () { UIWizard::setCurrent (previous); }

	/** The text of a skin file. */
	static std::string readFile (const std::string& path)
	{
		std::ifstream file (path);
		return std::string ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char> ());
	}
};

} // namespace ControlRoomTest
