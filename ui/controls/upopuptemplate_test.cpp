// Controls that open a skin template as a popup beside them.
#include "ui/controls/ucontrol.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/fcontroller.h"
#include "ui/controls/upopupwindow.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Stands for a command or action object: the service table reads its names.
class Action : public CmObject
{
public:
	Action (const char8* category, const char8* name) : category (category), name (name) {}
	String category;
	String name;
};

class PopupTemplateTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};
	UIWizard wizard;
	UIWizard* savedWizard = nullptr;
	IPtr<FController> target = adoptPtr (new FController);
	IPtr<UIntValue> value = adoptPtr (new UIntValue (0, 1));
	IPtr<uitest::TestWindow> window;
	UControl* control = nullptr;

	PopupTemplateTest ()
	{
		const std::string text = "<skin><templates><template name=\"Pop\" size=\"0,0,120,60\"/></templates></skin>";
		String error, context;
		EXPECT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context));
		savedWizard = UIWizard::setCurrent (&wizard);
		uiServices ().getCommandNames = [] (CmObject* object, String& category, String& name) {
			auto* action = FCast<Action> (object);
			if (!action)
				return false;
			category.assign (action->category);
			name.assign (action->name);
			return true;
		};
		value->setTarget (target.get (), 0, false);
		window = sharePtr (new uitest::TestWindow (URect (100, 100, 400, 300), UWindow::kWindowStyle, u"W"));
		control = new UControl (URect (20, 10, 60, 30), u"Opener", value.get (), 0);
		window->addView (control);
		EXPECT_TRUE (window->open ());
	}
	~PopupTemplateTest () override
	{
		window->doClose ();
		UIWizard::setCurrent (savedWizard);
	}

	// Closes the running popup once its loop runs; where it stood.
	std::shared_ptr<URect> closeWhenRunning ()
	{
		auto seen = std::make_shared<URect> ();
		auto timer = std::make_shared<int32> (0);
		*timer = scope.platform ().addTimer (20, [this, seen, timer] {
			scope.platform ().removeTimer (*timer);
			if (UPopupWindow* popup = getRunningPopup ())
			{
				*seen = popup->getFrame ();
				closeRunningPopup ();
			}
		});
		return seen;
	}
	int32 interpret (const char8* category, const char8* name)
	{
		auto action = adoptPtr (new Action (category, name));
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", action.get (), false);
		return control->handleMessage (message.get ());
	}
};

} // namespace

TEST_F (PopupTemplateTest, OpensBesideTheControlOnClickAndOnItsCommand)
{
	EXPECT_EQ (control->getPopupTemplateName (), nullptr);
	control->setPopupTemplate ("Pop", nullptr, nullptr);
	EXPECT_STREQ (control->getPopupTemplateName (), "Pop");

	auto seen = closeWhenRunning ();
	EXPECT_TRUE (control->openPopupTemplate ());
	UPoint anchor (60, 10);
	window->localToScreen (anchor);
	EXPECT_EQ (*seen, URect (anchor.x, anchor.y, anchor.x + 120, anchor.y + 60)) << "at the right and top edges";
	EXPECT_FALSE (control->isPressed ());

	// A click the view tree leaves to the control opens it as well.
	seen = closeWhenRunning ();
	EXPECT_TRUE (control->onMouseDown (UPoint (5, 5)));
	EXPECT_FALSE (seen->isEmpty ());

	// Its bound command opens it too; another command is not handled.
	control->setString (UControl::kCommandCategory, "View");
	control->setString (UControl::kCommandName, "Mixer");
	seen = closeWhenRunning ();
	EXPECT_EQ (interpret ("View", "Mixer"), 1);
	EXPECT_FALSE (seen->isEmpty ());
	EXPECT_EQ (interpret ("View", "Other"), 0);

	// Without a template the command is not the control's.
	control->setPopupTemplate (nullptr, nullptr, nullptr);
	EXPECT_EQ (interpret ("View", "Mixer"), 0);
}

TEST_F (PopupTemplateTest, NothingOpensWithoutItsPieces)
{
	struct Case
	{
		const char* what;
		const char8* name;
		bool enabled;
		bool withController;
	};
	const Case cases[] = {
	    {"disabled", "Pop", false, true},
	    {"missing template", "Missing", true, true},
	    {"no controller", "Pop", true, false},
	};
	for (const Case& c : cases)
	{
		control->setPopupTemplate (c.name, nullptr, nullptr);
		value->setEnabled (c.enabled);
		value->setTarget (c.withController ? target.get () : nullptr, 0, false);
		EXPECT_FALSE (control->openPopupTemplate ()) << c.what;
		EXPECT_EQ (getRunningPopup (), nullptr) << c.what;
	}
}
