#include "ui/skins/uplugskin.h"

#include "core/iptr.h"
#include "storage/fpath.h"
#include "storage/fmemorystream.h"
#include "storage/fstream.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiviewnodewrapper.h"
#include "ui/skins/uplugskintestsupport.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uplugviewobsolete.h"
#include "ui/views/uplugviewtestsupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

DEFINE_ABSTRACT_FCLASS (uitest::TestSkinPlugIn, &CmObject::metaClass, 0);

namespace
{

void addNodeProperty (FViewNode& node, const char8* name, const char8* value)
{
	auto* property = new FPropertyNode;
	property->name = name;
	property->data = value;
	node.appendChild (property);
}

} // namespace

TEST (ViewNodeWrapper, NamesAttributesAndProperties)
{
	FViewNode node;
	node.name = "knob";
	node.title = "Gain";
	node.tooltip = "The gain";
	node.command = "Mix|Gain";
	node.left = 4;
	node.width = 30;
	node.height = 20;
	addNodeProperty (node, "style", "yes");
	addNodeProperty (node, "steps", "12ab");
	addNodeProperty (node, "wide", "true");
	addNodeProperty (node, "one", "1");
	auto* wrapper = new FViewNodeWrapper (&node);
	EXPECT_EQ (std::u16string (wrapper->getName ()), u"knob");
	EXPECT_EQ (std::u16string (wrapper->getTitle ()), u"Gain");
	EXPECT_EQ (std::u16string (wrapper->getTooltip ()), u"The gain");
	EXPECT_STREQ (wrapper->getAttribute ("command"), "Mix|Gain");
	EXPECT_EQ (wrapper->getAttribute ("cursor"), nullptr);
	EXPECT_EQ (wrapper->getAttributeInt ("size", -1), 4);
	EXPECT_EQ (wrapper->getAttributeInt ("cursor", -1), -1);
	EXPECT_EQ (wrapper->countProperties (), 4);
	EXPECT_STREQ (wrapper->getPropertyName (1), "steps");
	EXPECT_STREQ (wrapper->getPropertyValueAt (3), "1");
	EXPECT_EQ (wrapper->getPropertyName (4), nullptr);
	struct BoolCase
	{
		const char8* name;
		bool answer;
	} bools[] = {{"style", false}, {"wide", true}, {"one", true}, {"steps", false}};
	for (const BoolCase& c : bools)
		EXPECT_EQ (wrapper->getPropertyBool (c.name, !c.answer), c.answer) << c.name;
	EXPECT_TRUE (wrapper->getPropertyBool ("absent", true));
	EXPECT_EQ (wrapper->getPropertyInt ("steps", 0), 12);
	EXPECT_EQ (wrapper->getPropertyInt ("absent", 7), 7);

	void* face = nullptr;
	ASSERT_EQ (wrapper->queryInterface (IViewNode::iid.toTUID (), &face), kResultOk);
	EXPECT_EQ (wrapper->release (), 1u);
	EXPECT_NE (wrapper->queryInterface (FObject::iid, &face), kResultOk);
	EXPECT_EQ (wrapper->release (), 0u); // gone
}

TEST (PlugFileSys, ReadsWithinWhatThePlugInGives)
{
	auto plugIn = IPtr<uitest::TestSkinPlugIn>::adopt (new uitest::TestSkinPlugIn);
	plugIn->files["a.png"] = "abc";
	plugIn->files["empty"] = "";
	auto files = IPtr<UPlugFileSys>::adopt (new UPlugFileSys (static_cast<IPlugFileAccess*> (plugIn.get ())));
	FPath a ("a.png", FPath::kFile), empty ("empty", FPath::kFile), unknown ("zz", FPath::kFile);
	EXPECT_EQ (files->openStream (a, 2, nullptr), nullptr) << "writing is refused";
	EXPECT_EQ (files->openStream (empty, kStreamRead, nullptr), nullptr);
	EXPECT_TRUE (files->fileExists (unknown));
	EXPECT_EQ (files->getFileSize (a), 3);
	plugIn->liesAboutSizes = true;
	FStream* stream = files->openStream (a, kStreamRead, nullptr);
	ASSERT_TRUE (stream);
	EXPECT_EQ (files->getStreamSize (stream), 3 + 64) << "no more than the buffer asked for";
	char bytes[8] = {};
	int32 got = 0;
	stream->read (bytes, 8, &got);
	EXPECT_STREQ (bytes, "abc") << "the rest of the buffer is zeroes, never past it";
	EXPECT_TRUE (files->closeStream (stream));
	// A stream outliving its file system keeps its bytes.
	auto kept = IPtr<FStream>::adopt (files->openStream (a, kStreamRead, nullptr));
	files = nullptr;
	char again[4] = {};
	kept->read (again, 3, &got);
	EXPECT_STREQ (again, "abc");
}

TEST (PlugInSkins, BuildFromTheirOwnSkinAndFiles)
{
	uitest::HeadlessScope scope;
	UController controller (1);
	auto plugIn = IPtr<uitest::TestSkinPlugIn>::adopt (new uitest::TestSkinPlugIn);
	plugIn->templateName = "Main";
	plugIn->skin = R"(<skin><templates><template name="Main" size="0,0,60,30">)"
	               R"(<view name="inner" size="0,0,20,10"/></template></templates></skin>)";
	FUnknown* asPlugIn = static_cast<IPlugSkinProvider*> (plugIn.get ());
	auto view = IPtr<UBaseView>::adopt (createPlugInSkinView (asPlugIn, "Main", nullptr));
	ASSERT_TRUE (view);
	EXPECT_EQ (view->getChildren ().size (), 1u);

	// A name that fills the whole buffer is read within it: no such template.
	plugIn->templateName = std::string (IPlugSkinProvider::kTemplateNameSize + 40, 'M');
	EXPECT_EQ (createPlugInSkinView (asPlugIn, "Main", nullptr), nullptr);
	// No skin provider, no skin text: nothing.
	auto plain = IPtr<CmObject>::adopt (new CmObject);
	EXPECT_EQ (createPlugInSkinView (static_cast<FObject*> (plain.get ()), "Main", nullptr), nullptr);
	plugIn->templateName = "Main";
	plugIn->skin.clear ();
	EXPECT_EQ (createPlugInSkinView (asPlugIn, "Main", nullptr), nullptr);
}

// A plug-in with only the old-style interface gets its view hosted in a
// UPlugViewObsolete inside a base view of the size it gives; a size no view
// can have, no view or a fault give nothing.
TEST (PlugInSkins, AnOlderPlugInShowsItsOldStyleView)
{
	uitest::HeadlessScope scope;
	UController controller (1);
	auto plugIn = IPtr<uitest::OldStylePlugIn>::adopt (new uitest::OldStylePlugIn);
	FUnknown* asPlugIn = static_cast<IPlugViewProviderObsolete*> (plugIn.get ());
	{
		auto base = IPtr<UBaseView>::adopt (createPlugInSkinView (asPlugIn, "Editor", nullptr));
		ASSERT_TRUE (base);
		EXPECT_EQ (plugIn->asked, "Editor");
		EXPECT_EQ (base->getFrame (), URect (0, 0, 140, 90));
		ASSERT_EQ (base->getChildren ().size (), 1u);
		auto* hosted = FCast<UPlugViewObsolete> (base->getChildren ()[0]);
		ASSERT_TRUE (hosted);
		EXPECT_EQ (hosted->getFrame (), URect (0, 0, 140, 90));
		EXPECT_EQ (hosted->getPlugView (), plugIn->view.get ());
	}
	plugIn->view->addRef ();
	EXPECT_EQ (plugIn->view->release (), 1u) << "the host let go of the plug-in's view";
	{
		// A plug-in that writes into the rectangle it is handed changes no
		// size of ours: the base view keeps the size it gave first.
		plugIn->scribbles = true;
		auto base = IPtr<UBaseView>::adopt (createPlugInSkinView (asPlugIn, "Editor", nullptr));
		ASSERT_TRUE (base);
		EXPECT_EQ (base->getFrame (), URect (0, 0, 140, 90));
		ASSERT_EQ (base->getChildren ().size (), 1u);
		EXPECT_EQ (base->getChildren ()[0]->getFrame (), URect (0, 0, 140, 90));
		plugIn->scribbles = false;
	}

	struct Case
	{
		Kpx::ViewRect size;
		bool makesView;
		bool throws;
	} refused[] = {
	    {{0, 0, -5, 90}, true, false},             // inverted
	    {{0, 0, 140, 1 << 30}, true, false},       // absurd
	    {{INT32_MIN, 0, INT32_MAX, 90}, true, false}, // would overflow
	    {{0, 0, 140, 90}, false, false},           // no view
	    {{0, 0, 140, 90}, true, true},             // faulty
	};
	UPlugGuard guard;
	for (const Case& c : refused)
	{
		plugIn->size = c.size;
		plugIn->makesView = c.makesView;
		plugIn->throws = c.throws;
		EXPECT_EQ (createPlugInSkinView (asPlugIn, "Editor", nullptr, &guard), nullptr)
		    << c.size.left << "," << c.size.right << "," << c.size.bottom;
	}
	EXPECT_EQ (guard.countFaults (), 1);
}
