#include "editors/devices/plinksetupdialog.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "devices/mixer/pmixergroup.h"
#include "platform/headless/headlesskeys.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/views/umodaldialog.h"
#include "ui/views/uview.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> includesOf (PMixerGroup& group)
{
	std::vector<std::string> out;
	for (const String& s : group.getIncludes ())
		out.emplace_back (s.text8 ());
	return out;
}

} // namespace

// The start-up hook installs the editors' runner; the shut-down one takes
// it out.
TEST (LinkSetupDialog, theStartUpHookInstallsTheRunner)
{
	EXPECT_TRUE (OneTimeProcedure::isRegistered (true, "PMixerGroupSetup", 50));
	EXPECT_TRUE (OneTimeProcedure::isRegistered (false, "PMixerGroupSetup", 50));
	const PMixerGroupController::SetupRunner saved = PMixerGroupController::getSetupRunner ();
	EXPECT_TRUE (OneTimeProcedure::runRegistered (true, "PMixerGroupSetup", 50));
	EXPECT_EQ (PMixerGroupController::getSetupRunner (), &runLinkSetupDialogFor) << "installed";
	EXPECT_TRUE (OneTimeProcedure::runRegistered (false, "PMixerGroupSetup", 50));
	EXPECT_EQ (PMixerGroupController::getSetupRunner (), nullptr) << "removed";
	PMixerGroupController::setSetupRunner (saved);
}

// The dialog is the template "ChannelLinkSetup" bound to the group's
// controller, as a standard dialog: Return confirms and applies the
// categories chosen in it, Escape cancels and leaves the group as it was;
// a template that cannot be built answers false.
TEST (LinkSetupDialog, theTemplateIsRunModallyAndConfirmingApplies)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	std::string asked;
	FUnknown* bound = nullptr;
	bool build = true;
	uiServices ().buildTemplateView = [&] (const char8* name, FUnknown* c, FUnknown*, UTemplateDialogOptions& options) -> UView* {
		asked = name;
		bound = c;
		if (!build)
			return nullptr;
		options.buttons = UTemplateDialogOptions::kOk | UTemplateDialogOptions::kCancel;
		if (auto* shown = dynamic_cast<PMixerGroupController*> (c))
			for (int32 tag = 1; tag <= kLinkCategoryCount; tag++)
			{
				const std::string category = getLinkCategoryName (tag);
				shown->findValue (category.c_str ())->setValue (category == "pan" || category == "mute");
			}
		return new UView (URect (0, 0, 200, 80));
	};
	auto press = [&] (uint32 keysym) {
		HeadlessKeyEvent key;
		key.keysym = keysym;
		scope.platform ().postKey (key, true, 50);
		scope.platform ().postKey (key, false, 55);
	};

	auto group = IPtr<PMixerGroup>::adopt (new PMixerGroup ("Group"));
	const auto before = includesOf (*group);
	{
		auto setup = IPtr<PMixerGroupController>::adopt (new PMixerGroupController (group.get ()));
		press (0xFF1B); // Escape: cancel
		EXPECT_FALSE (runLinkSetupDialogFor (*setup));
		EXPECT_EQ (asked, "ChannelLinkSetup");
		EXPECT_NE (bound, nullptr);
		EXPECT_EQ (includesOf (*group), before);
	}
	{
		auto setup = IPtr<PMixerGroupController>::adopt (new PMixerGroupController (group.get ()));
		press (0xFF0D); // Return: OK
		EXPECT_TRUE (runLinkSetupDialogFor (*setup));
		EXPECT_EQ (includesOf (*group), (std::vector<std::string> {"pan", "mute"}));
	}
	{
		build = false;
		auto setup = IPtr<PMixerGroupController>::adopt (new PMixerGroupController (group.get ()));
		EXPECT_FALSE (runLinkSetupDialogFor (*setup));
	}
	FDefaultPool::instance ().removeGroup ("Channel-Link", 0);
}
