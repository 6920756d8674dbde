// The skin's "control-room" controller over the running control room, and
// the control-room window and overview opened headless from a small test
// skin whose controls drive the device's values.
#include "controlroom/ui/controlroomguicontroller.h"
#include "controlroom/testsupport/controlroomrig.h"
#include "controlroom/testsupport/controlroomskin.h"
#include "controlroom/ui/kpxcontrolroomwindow.h"

#include "components/fcomponentregistry.h"
#include "core/fmessage.h"
#include "core/updatehandler.h"
#include "framework/actions/gaction.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/controls/ucontrol.h"
#include "ui/desktop/uwindow.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"

#include <gtest/gtest.h>

#include <string>

using namespace ControlRoomTest;

namespace
{

/** Counts the changes (message 1) a value announces. */
struct HeardChanges : CmObject
{
	int32 heard = 0;
	void updateFrom (CmObject*, int32 message) override { heard += message == 1 ? 1 : 0; }
};

IPtr<IController> makeRegistered ()
{
	EXPECT_TRUE (registerControlRoomGUIController ());
	EXPECT_TRUE (registerControlRoomGUIController ()) << "a second call finds it registered";
	auto made = IPtr<FUnknown>::adopt (
	    FComponentRegistry::instance ()->createInstance (nullptr, "IController", ControlRoomGUIController::kComponentName));
	void* face = nullptr;
	if (!made || made->queryInterface (IController::iid, &face) != kResultOk)
		return nullptr;
	return IPtr<IController>::adopt (static_cast<IController*> (face));
}

void flush ()
{
	UpdateHandler::instance ()->flushDeferred (nullptr);
}

} // namespace

TEST (ControlRoomGUIController, FaceOfTheRunningControlRoom)
{
	uitest::HeadlessScope scope;
	ControlRoomRig r;
	KpxControlRoomDevice& device = *r.device;
	IPtr<IController> face = makeRegistered ();
	ASSERT_NE (face, nullptr);
	auto* controller = dynamic_cast<ControlRoomGUIController*> (face.get ());
	ASSERT_NE (controller, nullptr);
	EXPECT_EQ (controller->getDevice (), &device);

	// The own values by name, with their tags and first states.
	const struct
	{
		const char8* name;
		int32 tag;
		int32 value;
	} own[] = {{"changed", 100, 0},         {"sectionExpand1", 101, 1},   {"sectionExpand2", 101, 1},
	           {"sectionExpand3", 101, 0},  {"sectionExpand4", 101, 0},   {"sectionExchange1", 106, 0},
	           {"sectionExchange2", 107, 0}};
	for (const auto& o : own)
	{
		UValue* value = face->findValue (o.name);
		ASSERT_NE (value, nullptr) << o.name;
		EXPECT_EQ (value->getTag (), o.tag) << o.name;
		EXPECT_EQ (value->getValue (), o.value) << o.name;
		EXPECT_EQ (device.getValueByPath (o.name), nullptr) << o.name << " is the controller's own";
	}
	// An edit of a section switch only carries state.
	face->findValue ("sectionExpand3")->setValueAndNotify (1);
	EXPECT_EQ (face->findValue ("sectionExpand3")->getValue (), 1);

	// Every other name is the device's.
	for (const char8* name : {"enableAlertDim", "talkback", "extended1", "listenDisplay"})
		EXPECT_EQ (face->findValue (name), device.getValueByPath (name)) << name;
	EXPECT_EQ (face->findValue ("noSuchValue"), nullptr);

	// The return selection, named by the external inputs: none here, so "-";
	// the text representation is given once.
	UValue* selection = face->findValue ("externalInputSelect");
	ASSERT_EQ (selection, &device.getReturnSelectValue ());
	IStringRepresentation* names = selection->getStringRepresentation ();
	ASSERT_NE (names, nullptr);
	EXPECT_EQ (face->findValue ("externalInputSelect"), selection);
	EXPECT_EQ (selection->getStringRepresentation (), names) << "one representation for every lookup";
	for (int32 n : {0, 3})
	{
		selection->setValue (n);
		String text;
		selection->toString (text);
		EXPECT_EQ (String (text.text8 ()), String ("-")) << n;
	}
	selection->setValue (0);

	// Interfaces: its own, then the device's.
	void* obj = nullptr;
	ASSERT_EQ (face->queryInterface (IHostController::iid, &obj), kResultOk);
	static_cast<FUnknown*> (obj)->release ();
	ASSERT_EQ (face->queryInterface (IDevice2::iid, &obj), kResultOk) << "the device's interface";
	static_cast<IDevice2*> (obj)->release ();

	// Messages and features go to the device.
	auto action = IPtr<GAction>::adopt (new GAction ("Control Room", "Switch: Talkback Active"));
	auto message = IPtr<FMessage>::adopt (new FMessage ("Interpret"));
	message->setObject ("Action", action.get (), false);
	const int32 talkback = device.getTalkbackValue ().getValue ();
	EXPECT_EQ (face->handleMessage (message.get ()), 1);
	EXPECT_NE (device.getTalkbackValue ().getValue (), talkback);
	device.getValueByPath ("extended1")->setValue (1);
	EXPECT_TRUE (face->testCondition ("extended1"));
	device.getValueByPath ("extended1")->setValue (0);
	EXPECT_FALSE (face->testCondition ("extended1"));

	// Changes of the device within one pass reach the skin as one change.
	flush ();
	auto heard = IPtr<HeardChanges>::adopt (new HeardChanges);
	UValue* changed = face->findValue ("changed");
	changed->addDependent (heard.get ());
	for (int32 i = 0; i < 3; i++)
		device.notifyChanged (1);
	EXPECT_EQ (heard->heard, 0) << "deferred";
	flush ();
	EXPECT_EQ (heard->heard, 1);
	changed->removeDependent (heard.get ());

	// A copy shares the device and has values of its own in the same states.
	auto copy = IPtr<ControlRoomGUIController>::adopt (controller->clone ());
	EXPECT_EQ (copy->getDevice (), &device);
	EXPECT_NE (copy->findValue ("sectionExpand3"), face->findValue ("sectionExpand3"));
	EXPECT_EQ (copy->findValue ("sectionExpand3")->getValue (), 1);
	EXPECT_EQ (copy->findValue ("sectionExpand3")->getTag (), 101);
}

TEST (ControlRoomGUIController, WithoutAControlRoomOnlyItsOwnValues)
{
	uitest::HeadlessScope scope;
	ASSERT_EQ (KpxControlRoomDevice::instance (), nullptr);
	auto controller = IPtr<ControlRoomGUIController>::adopt (new ControlRoomGUIController);
	EXPECT_NE (controller->findValue ("sectionExpand1"), nullptr);
	EXPECT_EQ (controller->findValue ("enableAlertDim"), nullptr);
	EXPECT_EQ (controller->findValue ("externalInputSelect"), nullptr);
	void* obj = nullptr;
	EXPECT_EQ (controller->queryInterface (IDevice2::iid, &obj), kNoInterface);
	EXPECT_EQ (obj, nullptr);
	auto message = IPtr<FMessage>::adopt (new FMessage ("Interpret"));
	EXPECT_EQ (controller->handleMessage (message.get ()), 0);
	EXPECT_FALSE (controller->testCondition ("extended1"));
	EXPECT_EQ (controller->getObject ("anything"), nullptr);
	String text;
	UExternalInputMenuStrings::getString (0, text);
	EXPECT_EQ (String (text.text8 ()), String ("-"));
}

namespace
{

/** A small skin of the window's areas, the overview and a panel on the
 * "control-room" controller; loaded into a current wizard. */
struct ControlRoomTestSkin : ControlRoomSkinScope
{
	ControlRoomTestSkin () : ControlRoomSkinScope (R"(<skin><templates>
		  <template name="KPXControlRoomAreaLeft" size="0,0,60,100">
		    <checkbox name="talkback" title="Talkback" size="4,4,52,20"/>
		  </template>
		  <template name="KPXControlRoomAreaMiddle" size="0,0,80,100">
		    <checkbox name="enableAlertDim" title="Dim" size="4,4,72,20"/>
		    <variant condition="extended1"><checkbox name="applyRefVolume" title="Ref" size="4,30,72,20"/></variant>
		  </template>
		  <template name="KPXControlRoomAreaRight">
		    <checkbox name="extended1" title="Ext" size="4,4,32,20"/>
		    <variant condition="extended1"><view size="0,30,40,150"/></variant>
		  </template>
		  <template name="KpxControlRoomOverview" size="0,0,100,30">
		    <checkbox name="enableAlertDim" title="Dim" size="4,4,92,20"/>
		  </template>
		  <template name="ControlRoomPanel" size="0,0,100,60">
		    <checkbox name="sectionExpand1" title="Expand" size="4,4,92,20"/>
		    <checkbox name="talkback" title="Talkback" size="4,30,92,20"/>
		  </template>
		</templates></skin>)")
	{
	}

	/** The first descendant control on the value. */
	static UControl* controlOn (UView* view, UValue* value)
	{
		for (int32 i = 0; view && i < view->countChildren (); i++)
		{
			UView* child = view->getChildAt (i);
			if (auto* control = FCast<UControl> (child); control && control->getValue () == value)
				return control;
			if (UControl* found = controlOn (child, value))
				return found;
		}
		return nullptr;
	}
	/** A click in the middle of a view, in screen coordinates. */
	void click (UView* view)
	{
		UPoint at (view->getFrame ().getWidth () / 2, view->getFrame ().getHeight () / 2);
		view->localToScreen (at);
		uitest::scriptDrag (platform (), {Point (at.x, at.y)});
		flush ();
	}
};

} // namespace

TEST (ControlRoomGUIController, WindowOverviewAndPanelFromATestSkinDriveTheDevice)
{
	ControlRoomTestSkin skin;
	ControlRoomRig r;
	KpxControlRoomDevice& device = *r.device;

	// The window: left, strips, middle and right areas side by side.
	ASSERT_TRUE (device.openWindow (0));
	auto* window = FCast<KpxControlRoomWindow> (device.getOpenView (0));
	ASSERT_NE (window, nullptr);
	ASSERT_TRUE (window->getLeftArea () && window->getMiddleArea () && window->getRightArea ());
	UPoint size;
	window->getSize (size);
	EXPECT_EQ (size.x, 60 + 80 + window->getRightArea ()->getFrame ().getWidth ());
	EXPECT_EQ (window->getMiddleArea ()->getFrame ().left, 60);
	// The middle area shows its reference switch only with the extended section.
	UValue* extended = device.getValueByPath ("extended1");
	ASSERT_NE (extended, nullptr);
	const bool extendedBefore = extended->getValue () != 0;
	auto showsReference = [&] {
		return skin.controlOn (window->getMiddleArea (), device.getValueByPath ("applyRefVolume")) != nullptr;
	};
	EXPECT_EQ (showsReference (), extendedBefore);

	// A click on the talkback box switches the device's talkback.
	UControl* talkbackBox = skin.controlOn (window->getLeftArea (), &device.getTalkbackValue ());
	ASSERT_NE (talkbackBox, nullptr);
	const int32 talkback = device.getTalkbackValue ().getValue ();
	skin.click (talkbackBox);
	EXPECT_NE (device.getTalkbackValue ().getValue (), talkback);

	// "Ext" in the right area: the window rebuilds with or without the
	// reference switch and the right area's extended part (180 high, else
	// the window is 100 high), keeping its bottom edge where it was, never
	// above the desktop's top nor at or below its bottom.
	auto clickExtended = [&] {
		UControl* extendedBox = skin.controlOn (window->getRightArea (), extended);
		ASSERT_NE (extendedBox, nullptr);
		skin.click (extendedBox);
	};
	clickExtended ();
	EXPECT_EQ (extended->getValue () != 0, !extendedBefore);
	EXPECT_EQ (showsReference (), !extendedBefore);
	if (extended->getValue () != 0)
		clickExtended ();
	ASSERT_EQ (extended->getValue (), 0);
	const struct
	{
		int32 startY;
		int32 heightOn, yOn; ///< after switching the extended part on
		int32 yOff;          ///< and off again
	} moves[] = {
	    {500, 180, 420, 500},
	    {30, 180, 25, 105},     // above the top: 0, kept in the work area below the menu bar
	    {1000, 180, 920, 1000}, // 1000 is above the bottom
	};
	for (const auto& m : moves)
	{
		UPoint position;
		window->getPosition (position);
		window->setPosition (UPoint (position.x, m.startY));
		clickExtended ();
		UPoint size;
		window->getSize (size);
		window->getPosition (position);
		EXPECT_EQ (size.y, m.heightOn) << m.startY;
		EXPECT_EQ (position.y, m.yOn) << m.startY;
		clickExtended ();
		window->getSize (size);
		window->getPosition (position);
		EXPECT_EQ (size.y, 100) << m.startY;
		EXPECT_EQ (position.y, m.yOff) << m.startY;
	}
	// Shrinking where the kept bottom edge would put the top at the
	// desktop's bottom or below: the window ends at the desktop's bottom.
	{
		UPoint position;
		clickExtended ();
		window->getPosition (position);
		window->setPosition (UPoint (position.x, 1000));
		clickExtended ();
		window->getPosition (position);
		EXPECT_EQ (position.y, 1080 - 100);
	}

	// The overview's dim box is the device's dim switch.
	ASSERT_TRUE (device.openWindow (1));
	auto* overview = FCast<KpxControlRoomOverview> (device.getOpenView (1));
	ASSERT_NE (overview, nullptr);
	UValue* dim = device.getValueByPath ("enableAlertDim");
	UControl* dimBox = skin.controlOn (overview->getContent (), dim);
	ASSERT_NE (dimBox, nullptr);
	const int32 dimmed = dim->getValue ();
	skin.click (dimBox);
	EXPECT_NE (dim->getValue (), dimmed);

	// A panel on the registered controller: its own switch and the device's.
	IPtr<IController> face = makeRegistered ();
	ASSERT_NE (face, nullptr);
	auto panel = IPtr<UBaseView>::adopt (skin.wizard.createTemplateView ("ControlRoomPanel", face.get ()));
	ASSERT_NE (panel, nullptr);
	UControl* expand = skin.controlOn (panel.get (), face->findValue ("sectionExpand1"));
	ASSERT_NE (expand, nullptr);
	UControl* panelTalkback = skin.controlOn (panel.get (), &device.getTalkbackValue ());
	ASSERT_NE (panelTalkback, nullptr);
	// The device's change reaches the panel's control through its value.
	device.getTalkbackValue ().setValueAndNotify (1);
	EXPECT_EQ (panelTalkback->getValue ()->getValue (), 1);

	for (int32 kind : {0, 1})
		if (UBaseView* view = device.getOpenView (kind))
			if (UWindow* open = view->getOwnWindow ())
				open->doClose ();
	flush ();
}
