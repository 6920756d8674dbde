/*
 * Checks how representations for remotes (trees of a root, pages, cells and layers) are built,
 * read from XML, written back, saved to files and shown in a preview, with a small test plug-in as
 * the hosted effect. The fixture registers that plug-in's two classes before a test and removes
 * them afterwards, and load hosts it. The registry's factories create the controller without
 * arguments, so it takes its settings from static fields, which must be set before load. Trees are
 * compared as short strings from shape, documents as text from memory streams. A plug-in
 * parameter's tag is its ID plus 4201: ID 0 has tag 4201, ID 1000 has tag 5201.
 */
#include "plugins/builtin/remoterepresentation.h"

#include "devices/mixer/iquickcontrols.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/kpxunitnode.h"
#include "plugins/hosting/plugininstance.h"
#include "plugins/sdk/kpxcomponent.h"
#include "plugins/sdk/kpxeditcontroller.h"

#include "components/fcomponentregistry.h"
#include "core/fvariant.h"
#include "storage/sysfolders.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "ui/app/uitestsupport.h"
#include "objects/cmarray.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/ulabel.h"
#include "ui/desktop/uwindow.h"
#include "ui/views/umultipane.h"
#include "ui/views/uscrollview.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The plug-in record tests spell this ID out as 32 hexadecimal digits, four groups of eight:
// 0BEE0000 00000001 00000002 00000003. A change here has to be made in those strings too.
constexpr FUID reprTestEffectId {0x0BEE0000, 0x1, 0x2, 0x3};
constexpr FUID reprTestControllerId {0x0BEE0000, 0x1, 0x2, 0x4};

class ReprTestEffect : public Kpx::AudioEffect
{
public:
	// Names the controller class that belongs to this processor. It must be the ID under which
	// SetUp registers ReprTestController.
	ReprTestEffect () { setControllerClass (reprTestControllerId); }
	KPX_FOBJECT_FUNKNOWN
	tresult initialize (FUnknown* context) override
	{
		addAudioInput (u"In", 0x3);
		addAudioOutput (u"Out", 0x3);
		return AudioEffect::initialize (context);
	}
};

/** Units 1 "Osc" and 2 "Filter" below the root; parameters: "Bypass" (the
 * bypass, unit 1), then `count` parameters "P<n>" in unit 1 (every fifth
 * not automatable, every seventh a switch), then "Cut" and "Res" in unit 2. */
class ReprTestController : public Kpx::EditControllerEx1, public Kpx::IXmlRepresentationController
{
public:
	// Read once, in initialize: a change after load has no effect on a controller that already
	// exists. TearDown sets it back to 3.
	static inline int32 count = 3;
	// Parameters placed in the root unit itself, with the IDs 2000, 2001 and so on. At 0 the root
	// unit is empty, which the unit-tree test relies on when it expects no page for it.
	static inline int32 rootParameters = 0;
	/** The representation the controller writes itself (empty: none). */
	static inline std::string ownXml;
	// The representation interface is answered only while ownXml has text. The same class can so
	// play a controller that writes its own representation and one that cannot, and the host has
	// to cope with both.
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (!ownXml.empty () && Kpx::answerInterface<Kpx::IXmlRepresentationController> (this, iid, obj))
			return kResultOk;
		return EditControllerEx1::queryInterface (iid, obj);
	}
	// Both base classes bring addRef and release. Overriding them here sends calls through either
	// face to the one count kept by EditControllerEx1.
	uint32 addRef () override { return EditControllerEx1::addRef (); }
	uint32 release () override { return EditControllerEx1::release (); }
	// Writes the same text whatever representation info asks for, so picking out a matching name
	// is left to the reader.
	tresult getXmlRepresentationStream (Kpx::RepresentationInfo& info, IBStream* stream) override
	{
		int32 done = 0;
		return stream->write (ownXml.data (), (int32)ownXml.size (), &done);
	}
	tresult initialize (FUnknown* context) override
	{
		addUnit (new Kpx::Unit (u"Root", 0, -1));
		// These are added ahead of the bypass, so they lead the parameter list although their IDs
		// are higher than those of the others. Tests that expect tag 4201 + 2000 first depend on
		// this order.
		for (int32 i = 0; i < rootParameters; i++)
		{
			String title;
			title.format ("Main %d", i + 1);
			parameters.addParameter (new Kpx::Parameter (title.text16 (), 2000 + i, nullptr, 0.5, 0, Kpx::ParameterInfo::kCanAutomate, 0));
		}
		addUnit (new Kpx::Unit (u"Osc", 1, 0));
		addUnit (new Kpx::Unit (u"Filter", 2, 0));
		parameters.addParameter (new Kpx::Parameter (u"Bypass", 0, nullptr, 0, 1,
		                                             Kpx::ParameterInfo::kCanAutomate | Kpx::ParameterInfo::kIsBypass, 1));
		// For example, 5 and 10 cannot be automated, 7 and 14 have a step count of 1, and 35 is
		// both. With count at 3, neither special case occurs.
		for (int32 i = 1; i <= count; i++)
		{
			String title;
			title.format ("P%d", i);
			const int32 flags = i % 5 == 0 ? 0 : Kpx::ParameterInfo::kCanAutomate;
			parameters.addParameter (new Kpx::Parameter (title.text16 (), i, nullptr, 0.5, i % 7 == 0 ? 1 : 0, flags, 1));
		}
		// With the bypass and these two, a controller has count + 3 parameters besides those of
		// the root unit. The gap in the IDs, from count up to 1000, shows up code that takes an ID
		// for an index.
		parameters.addParameter (new Kpx::Parameter (u"Cutoff", 1000, nullptr, 0.5, 0, Kpx::ParameterInfo::kCanAutomate, 2));
		parameters.addParameter (new Kpx::Parameter (u"Res", 1001, nullptr, 0.5, 0, Kpx::ParameterInfo::kCanAutomate, 2));
		return EditControllerEx1::initialize (context);
	}
};

struct RepresentationTest : ::testing::Test
{
	// Its root folder takes the files the tests write. It is declared ahead of effect, so it is
	// destroyed after it.
	uitest::HeadlessScope scope;
	IPtr<KpxCtrlInternalEffect> effect;

	void SetUp () override
	{
		FComponentRegistry* registry = FComponentRegistry::instance ();
		// The ampersand in the name is on purpose: the record written for a bound effect must show
		// it as "Repr &amp; Test".
		registry->registerClass (
		    "Audio Module Class", "Repr & Test", 0x7fffffff,
		    [] (FUnknown*, FComponentDescription*, int64) { return wrapPluginObject (new ReprTestEffect); },
		    reprTestEffectId.toTUID ());
		registry->registerClass (
		    "Component Controller Class", "Repr Test Controller", 0x7fffffff,
		    [] (FUnknown*, FComponentDescription*, int64) { return wrapPluginObject (new ReprTestController); },
		    reprTestControllerId.toTUID ());
	}
	void TearDown () override
	{
		// The effect goes first, so that the plug-in is let go before its classes leave the
		// registry. Google Test runs TearDown after a failed assertion too, so the static settings
		// do not leak into the next test.
		effect = nullptr;
		ReprTestController::count = 3;
		ReprTestController::rootParameters = 0;
		ReprTestController::ownXml.clear ();
		FComponentRegistry::instance ()->removeById (reprTestEffectId.toTUID ());
		FComponentRegistry::instance ()->removeById (reprTestControllerId.toTUID ());
	}
	// Sets the count before the plug-in is loaded, because the controller reads it while it is
	// being initialized. Other static settings have to be in place before this call as well.
	void load (int32 parameters)
	{
		ReprTestController::count = parameters;
		effect = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
		// A failed ASSERT leaves load but not the test that called it; the test goes on with an
		// effect whose plug-in did not load.
		ASSERT_TRUE (effect->loadPlugin (reprTestEffectId, nullptr));
	}
	// The default vendor is the same as in documentAround, so a root made with this identity and a
	// document made there fit together.
	static RepresentationIdentity identity (const char8* name, const char8* vendor = "Reedwick")
	{
		RepresentationIdentity id;
		RepresentationIdentity::setField (id.name, name);
		RepresentationIdentity::setField (id.vendor, vendor);
		return id;
	}
	// Returns the whole document as bytes. The check is an EXPECT because the ASSERT macros return
	// without a value, which a function returning a string cannot do.
	static std::string written (RepresentationRoot& root)
	{
		FMemoryStream stream;
		EXPECT_EQ (root.writeXml (stream, 0), 0);
		return std::string ((const char*)stream.getData (), size_t (stream.getSize ()));
	}
	static void read (RepresentationRootBase& root, const std::string& xml)
	{
		FMemoryStream stream;
		stream.writeRaw (xml.data (), (int64)xml.size ());
		// Writing leaves the position behind the last byte; the reader has to start at the first.
		stream.rewind ();
		EXPECT_EQ (root.loadFromStream (&stream), 0);
	}
	/** "page[cell[layer,layer],cell]" of node names by class letter. */
	static std::string shape (FNode& node)
	{
		// The classes are tried in turn, and whatever is neither page, cell nor layer counts as
		// the root, "R".
		std::string out = FCast<RepresentationPage> (&node)   ? "P"
		                  : FCast<RepresentationCell> (&node)  ? "C"
		                  : FCast<RepresentationLayer> (&node) ? "L"
		                                                       : "R";
		// A node without children gets no brackets, so an empty cell is "C" and a cell with one
		// layer "C[L]".
		if (node.FNode::countChildren () > 0)
		{
			out += "[";
			for (int32 i = 0; i < node.FNode::countChildren (); i++)
				out += (i ? "," : "") + shape (*node.FNode::getChild (i));
			out += "]";
		}
		return out;
	}
	// The pages go in as they are, unescaped, which lets a test pass in odd elements or broken
	// markup. Text with special characters has to be escaped by the caller.
	static std::string documentAround (const std::string& pages, const char8* vendor = "Reedwick")
	{
		return std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><kpxXML version=\"1.0\">") +
		       "<representation name=\"RW5MC\" vendor=\"" + vendor + "\" version=\"1\">" + pages +
		       "</representation></kpxXML>";
	}
};

} // namespace

TEST_F (RepresentationTest, CountsResizeThePagesCellsAndLayers)
{
	// Neither an identity nor a usable cell count is given: a count of 0 is raised to 1.
	RepresentationRootBase root (nullptr, 0);
	EXPECT_EQ (root.getCellCount (), 1);
	EXPECT_EQ (root.getLayerCount (), 0);
	// The root is both an FNode and an INode2, and each has an addChild of its own. The cast picks
	// the one without arguments that makes the page itself; tests that bring their own page call
	// FNode::addChild.
	KpxPlugDevice::INode2* page = static_cast<KpxPlugDevice::INode2*> (&root)->addChild ();
	ASSERT_NE (page, nullptr);
	EXPECT_EQ (String (page->getName ()), String ("Page X"));
	EXPECT_EQ (shape (root), "R[P[C]]"); // cells of a fresh root's page have no layers

	// The lower bound holds in the setter as well as in the constructor.
	root.setCellCount (0);
	EXPECT_EQ (root.getCellCount (), 1);
	// Cells first, then layers: setting the layer count fills the cells that exist at that moment,
	// here three cells with three layers each.
	root.setCellCount (3);
	root.setLayerCount (3);
	EXPECT_EQ (shape (root), "R[P[C[L,L,L],C[L,L,L],C[L,L,L]]]");
	KpxPlugDevice::IPage* face = root.getPage (0);
	ASSERT_NE (face, nullptr);
	// a display layer followed by two switches, none with a parameter
	const int32 types[] = {RepresentationLayer::kDisplay, RepresentationLayer::kSwitch, RepresentationLayer::kSwitch};
	// Looks at cell 1 rather than 0, so that a layout applied to the first cell alone would fail.
	for (int32 k = 0; k < 3; k++)
	{
		ASSERT_NE (face->getLayer (1, k), nullptr);
		EXPECT_EQ (face->getLayer (1, k)->getType (), types[k]);
		EXPECT_EQ (face->getLayer (1, k)->getParameterTag (), -1);
	}
	// Cells and layers count from 0, so with three cells index 3 is the first one outside. Both
	// kinds of bad index give null.
	EXPECT_EQ (face->getLayer (3, 0), nullptr);
	EXPECT_EQ (face->getLayer (0, -1), nullptr);
	root.setCellCount (2); // shrinking keeps the layers of the cells that stay
	EXPECT_EQ (shape (root), "R[P[C[L,L,L],C[L,L,L]]]");
	root.setCellCount (3); // growing adds cells without layers
	EXPECT_EQ (shape (root), "R[P[C[L,L,L],C[L,L,L],C]]");
	EXPECT_EQ (root.getPage (1), nullptr);
	EXPECT_EQ (root.getPage (-1), nullptr);

	// Interfaces by ID; a query adds a reference.
	struct Query
	{
		FUnknown* object;
		FUID iid;
		bool answered;
	} queries[] = {
	    {static_cast<KpxPlugDevice::INode2*> (&root), KpxPlugDevice::IRepresentation::iid, true},
	    {static_cast<KpxPlugDevice::INode2*> (&root), KpxPlugDevice::IRepresentation2::iid, true},
	    {static_cast<KpxPlugDevice::INode2*> (&root), KpxPlugDevice::INode::iid, true},
	    {static_cast<KpxPlugDevice::INode2*> (&root), KpxPlugDevice::IPage::iid, false},
	    {face, KpxPlugDevice::IPage::iid, true},
	    {face, KpxPlugDevice::ICell::iid, false},
	    {face->getLayer (0, 0), KpxPlugDevice::ILayer::iid, true},
	    {face->getLayer (0, 0), KpxPlugDevice::ILayer2::iid, true},
	};
	// Compares success with the expected answer, so the refused queries are checked too: the root
	// does not pass for a page, nor a page for a cell. Where an object came back, the reference
	// gained by the query is given up again.
	for (const Query& q : queries)
	{
		void* obj = nullptr;
		EXPECT_EQ (q.object->queryInterface (q.iid.toTUID (), &obj) == kResultOk, q.answered);
		if (obj)
			static_cast<FUnknown*> (obj)->release ();
	}
}

TEST_F (RepresentationTest, LayersTagsTypesCurvesAndDisplayNames)
{
	RepresentationLayer layer;
	// A layer without a parameter reports -1, not an offset tag. Once tag 4201 is set, the ID is
	// 4201 - 4201 = 0, a valid parameter, so 0 must not be read as "none".
	EXPECT_EQ (layer.getParameterTag (), -1);
	layer.setParameterTag (4201);
	EXPECT_EQ (layer.getParameterId (), 0);
	layer.setType (RepresentationLayer::kFader);
	// Type numbers that are refused leave the earlier type in place; they do not put back a
	// default.
	for (int32 ignored : {8, -1})
	{
		layer.setType (ignored);
		EXPECT_EQ (layer.getType (), RepresentationLayer::kFader);
	}
	// A display without a parameter differs from a layer here: its ID of -1 goes through the
	// offset and gives 4201 - 1 = 4200.
	EXPECT_EQ (RepresentationDisplay ().getParameterTag (), 4200);

	// One segment from (0.25; 0) to (0.75; 1), order 2, five samples.
	float values[5] = {9, 9, 9, 9, 9};
	// Without a curve the call returns 1 and leaves the buffer alone, which the filling with 9
	// makes visible.
	EXPECT_EQ (layer.getCurveValues (values, 5), 1);
	EXPECT_EQ (values[0], 9.f);
	RepresentationCurve::Segment* segment = layer.createCurve ()->appendSegment ();
	segment->order = 2;
	segment->startX = 0.25, segment->startY = 0, segment->endX = 0.75, segment->endY = 1;
	EXPECT_EQ (layer.getCurveValues (values, 5), 0);
	// The samples lie at x = 0, 0.25, 0.5, 0.75 and 1. At 0.5 the segment is half done, and 0.5 to
	// the power of the order 2 gives 0.25. At 0.75 the end value 1 is reached; x = 1 lies outside
	// the segment and gives 0, so the end value is not held.
	const float expected[5] = {0, 0, 0.25f, 1, 0};
	for (int32 i = 0; i < 5; i++)
		EXPECT_FLOAT_EQ (values[i], expected[i]) << i;

	// The best name: the longest non-empty one that fits, the first of equals.
	RepresentationDisplay display;
	// Not sorted by length on purpose: "Fq" and "Fr" have the same length, so the one added first
	// must win when two characters are allowed.
	for (const char8* name : {"Frequency", "Freq", "Fq", "Fr"})
		display.appendName (String (name));
	char16 buffer[80];
	struct Best
	{
		int32 max;
		int32 result;
		const char8* name;
	} best[] = {{5, 0, "Freq"}, {1, 1, ""}, {2, 0, "Fq"}, {64, 0, "Frequency"}};
	// With room for 5, "Frequency" has 9 characters and is out, and "Freq" with 4 is the longest
	// left. With room for 1 nothing fits: the call returns 1 and the text stays empty.
	for (const Best& b : best)
	{
		// Cleared in each round, so that a name left from the round before cannot pass for an
		// answer.
		buffer[0] = 0;
		EXPECT_EQ (display.getBestName (buffer, b.max), b.result) << b.max;
		EXPECT_EQ (String (buffer), String (b.name)) << b.max;
	}
	// Four names have the indexes 0 to 3, so 4 is one past the last and the call reports 1.
	EXPECT_EQ (display.getName (4, buffer), 1);

	// Title names: the whole text, its first 8 and its first 4 characters.
	struct Title
	{
		const char16* text;
		const char8* names[3];
	} titles[] = {{u"Gain", {"Gain", "Gain", "Gain"}}, {u"Cutoff Freq", {"Cutoff Freq", "Cutoff F", "Cuto"}}};
	// Both titles go to the same layer. The count is still 3 after the second one, so the new
	// names replace the old ones and are not added to them. Short titles keep their equal names:
	// "Gain" is there three times.
	for (const Title& t : titles)
	{
		layer.setTitleNames (t.text);
		RepresentationDisplay* title = layer.getTitleDisplayObject ();
		ASSERT_NE (title, nullptr);
		ASSERT_EQ (title->countNames (), 3);
		for (int32 i = 0; i < 3; i++)
			EXPECT_EQ (title->nameAt (i), String (t.names[i]));
	}

	// A copy owns its curve and displays; the link and the styling go along, "linkedTo" does not.
	RepresentationPage page;
	// The page is declared before this layer and the copy, so it is destroyed after both of them
	// and the links do not outlive it.
	auto source = IPtr<RepresentationLayer>::adopt (new RepresentationLayer ("Source", RepresentationLayer::kLink, 7));
	source->createCurve ()->appendSegment ();
	source->setTitleNames (u"Link");
	source->linkPage (&page);
	source->getAttributeSet ().setText8 ("style", "round");
	source->getAttributeSet ().setText8 ("linkedTo", "Other");
	RepresentationLayer copy;
	copy.copyFrom (static_cast<KpxPlugDevice::ILayer2*> (source.get ()));
	// The source goes before the checks; a copy that merely pointed at the source's curve or
	// displays would have nothing valid left to show.
	source = nullptr;
	EXPECT_EQ (copy.getParameterId (), 7);
	EXPECT_EQ (copy.getType (), RepresentationLayer::kLink);
	EXPECT_EQ (copy.getLinkedPageObject (), &page);
	EXPECT_EQ (copy.getTextAttribute ("style"), String ("round"));
	EXPECT_FALSE (copy.getAttributeSet ().hasAttribute ("linkedTo"));
	ASSERT_TRUE (copy.hasCurve ());
	EXPECT_EQ (copy.getCurve ()->countSegments (), 1);
	EXPECT_EQ (copy.getTitleDisplayObject ()->nameAt (0), String ("Link"));
	copy.copyFrom (nullptr); // not a layer: nothing changes
	EXPECT_EQ (copy.getParameterId (), 7);
}

TEST_F (RepresentationTest, DocumentsRoundTripAndAnIndependentReaderAcceptsThem)
{
	load (3);
	RepresentationRoot root (identity ("RW5MC"), effect.get (), 2);
	// Must come before the pages are added: addDefaultChild lays out new pages by the counts of
	// the root, here two cells with one layer each.
	root.setLayerCount (1);
	auto* first = FCast<RepresentationPage> (root.addDefaultChild ());
	auto* second = FCast<RepresentationPage> (root.addDefaultChild ());
	// The written document shows which characters are escaped in an attribute: & and < are, >
	// stays as it is.
	first->setBothNames ("Main & <Mix>");
	second->setBothNames ("Sends");
	second->setCellCount (3, 0); // the third cell has no layer
	RepresentationLayer* knob = first->getLayerNode (0, 0);
	knob->setType (RepresentationLayer::kLed);
	knob->setParameterTag (4201);
	knob->getAttributeSet ().setText8 ("ledStyle", "wrapLeft");
	knob->getAttributeSet ().setFloat ("turnsPerFullRange", 2.5);
	// The title has 9 characters, so its 8-character name loses the closing quote. The cut is made
	// before escaping, which is why the document holds "Level &quot;L" and not a broken entity.
	knob->setTitleNames (u"Level \"L\"");
	// The false asks for a value display, not a title display. Parameter ID 0 is written out,
	// while the title display, which has no parameter, gets no attribute.
	knob->createDisplay (false, {String ("v")}, 0);
	// Only the order is set below; the start 0;0 and the end 1;1 in the expected text are the
	// defaults of a new segment.
	RepresentationCurve::Segment* segment = knob->createCurve ()->appendSegment ();
	segment->order = 0.5;
	RepresentationLayer* link = first->getLayerNode (1, 0);
	link->setType (RepresentationLayer::kLink);
	// The link is held as a page, not as text. The linkedTo attribute in the document is made from
	// that page when the layer is written.
	link->linkPage (second);
	second->setTitle (String ("Sends"));

	const std::string document = written (root);
	EXPECT_EQ (document.find ('\n'), std::string::npos) << "carriage returns only";
	EXPECT_NE (document.find ("<!DOCTYPE kpxXML PUBLIC \"-//Korvathen//DTD KPX Remote 1.1//EN\""), std::string::npos);
	EXPECT_NE (document.find ("\r\r\t<!-- Editor Info"), std::string::npos);
	EXPECT_NE (document.find ("<!-- Parameters ID List -->"), std::string::npos);
	EXPECT_NE (document.find ("<!-- ID=0 \t-> Bypass (1) (Switch) -->"), std::string::npos);
	// The tabs and the closing carriage return are part of the match, so the indentation is pinned
	// along with the text. Changing the layout of the writer means changing these strings.
	EXPECT_NE (document.find ("\t\t<page name=\"Main &amp; &lt;Mix>\">\r"), std::string::npos);
	EXPECT_NE (document.find ("\t\t\t\t<layer type=\"LED\" ledStyle=\"wrapLeft\" turnsPerFullRange=\"2.500000\" parameterID=\"0\">\r"),
	           std::string::npos);
	EXPECT_NE (document.find ("<valueDisplay parameterID=\"0\">"), std::string::npos);
	EXPECT_NE (document.find ("<titleDisplay>"), std::string::npos) << "no parameter: no attribute";
	EXPECT_NE (document.find ("<name>Level &quot;L&quot;</name>"), std::string::npos);
	EXPECT_NE (document.find ("<name>Level &quot;L</name>"), std::string::npos);
	EXPECT_NE (document.find ("\t\t\t<cell/>\r"), std::string::npos);
	EXPECT_NE (document.find ("<layer type=\"link\" linkedTo=\"Sends\">"), std::string::npos);
	EXPECT_NE (document.find ("<segment index=\"0\" order=\"0.500000\" startPoint=\"0.000000;0.000000\" endPoint=\"1.000000;1.000000\"/>"),
	           std::string::npos);

	// Read back and written again: the same bytes, the link resolved.
	RepresentationRoot back (identity ("RW5MC"), effect.get (), 2);
	read (back, document);
	EXPECT_EQ (shape (back), shape (root));
	EXPECT_EQ (written (back), document);
	RepresentationLayer* backLink = back.getPageNode (0)->getLayerNode (1, 0);
	// The link must lead to the page of the tree just read, not to the page of the tree that was
	// written. The text attribute is gone once the link is resolved, so the name is not kept
	// twice.
	EXPECT_EQ (backLink->getLinkedPageObject (), back.getPageNode (1));
	EXPECT_FALSE (backLink->getAttributeSet ().hasAttribute ("linkedTo"));

	// An independent reader: xmllint takes the document as well-formed XML.
	const std::string file = (scope.root () / "representation.xml").string ();
	// The stream is a temporary and closes at the end of the statement, so the file is complete
	// before xmllint opens it. Binary mode keeps the carriage returns as they are.
	std::ofstream (file, std::ios::binary) << document;
	// The --nonet option keeps xmllint from fetching the DTD named in the document. A machine
	// without xmllint fails here too, since the shell then returns something other than 0.
	EXPECT_EQ (std::system (("xmllint --noout --nonet '" + file + "' 2>/dev/null").c_str ()), 0);
}

TEST_F (RepresentationTest, TheReaderTakesWhatMatchesAndResolvesLinks)
{
	struct Case
	{
		const char* what;
		std::string document;
		const char* shape;
	} cases[] = {
	    {"another vendor is skipped, the next one read",
	     "<kpxXML><representation name=\"RW5MC\" vendor=\"Other\"><page><cell/></page></representation>"
	     "<representation name=\"RW5MC\" vendor=\"Reedwick\"><page><cell><layer/></cell></page></representation></kpxXML>",
	     "R[P[C[L]]]"},
	    // (The design's reader let an unknown element's end close the page,
	    // so the cells after it landed beside the pages.)
	    {"an unknown element closes only itself", documentAround ("<page name=\"A\"><odd/><cell/></page>"),
	     "R[P[C]]"},
	    {"unknown and text elements inside a layer keep the cell whole",
	     documentAround ("<page><cell><layer><odd><deeper/></odd></layer><layer/></cell><cell/></page>"), "R[P[C[L,L],C]]"},
	    {"a comment element inside a page closes nothing", documentAround ("<page><comment>x</comment><cell/></page>"),
	     "R[P[C]]"},
	    {"pages before any representation are ignored",
	     "<kpxXML><page/><representation name=\"RW5MC\"><page/></representation></kpxXML>", "R[P]"},
	    {"a malformed document keeps what was read",
	     "<kpxXML><representation><page><cell></cell><layer x=\"1\"></page></representation></kpxXML>", "R[P[C,L]]"},
	};
	// The cases share one loop, so the document that is not well-formed also has to be read with
	// the result 0: an error in the XML does not make the load fail.
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		// The vendor is what decides here. In the first case both representations have the same
		// name, and the one of the other vendor is passed over; a representation that states no
		// vendor is still taken.
		const RepresentationIdentity id = identity ("", "Reedwick");
		RepresentationRootBase root (&id, 8);
		read (root, c.document);
		// In the malformed case the layer opens after its cell has closed, so it hangs on the page
		// beside the cell: "P[C,L]".
		EXPECT_EQ (shape (root), c.shape);
	}

	RepresentationRootBase root (nullptr, 8);
	// Page A links to B before B has been read, so a link can be resolved only once its target
	// exists. The second B checks that a duplicate name neither gets lost nor takes the link from
	// the first.
	read (root, documentAround ("<curveTemplate name=\"soft\"><segmentList><segment order=\"3\"/></segmentList></curveTemplate>"
	                            "<page name=\"A\"><cell><layer type=\"link\" linkedTo=\"B\" parameterID=\"4\">"
	                            "<titleDisplay parameterID=\"0\"><name>Gain</name><name>\nx</name></titleDisplay>"
	                            "<curve template=\"soft\"><segmentList><segment/></segmentList></curve></layer>"
	                            "<layer type=\"link\" linkedTo=\"nowhere\"/><layer type=\"Knob\"/></cell></page>"
	                            "<page name=\"B\"/><page name=\"B\"/>"));
	ASSERT_EQ (root.FNode::countChildren (), 3);
	EXPECT_STREQ (root.getPageNode (2)->FNode::getName (), "B 2") << "node names made unique";
	RepresentationLayer* link = root.getPageNode (0)->getLayerNode (0, 0);
	ASSERT_NE (link, nullptr);
	EXPECT_EQ (link->getLinkedPageObject (), root.getPageNode (1));
	// The document holds IDs, the getters give tags: 4 becomes 4201 + 4 = 4205, and the 0 of the
	// title display becomes 4201.
	EXPECT_EQ (link->getParameterTag (), 4205);
	ASSERT_NE (link->getTitleDisplayObject (), nullptr);
	EXPECT_EQ (link->getTitleDisplayObject ()->countNames (), 1) << "a name beginning with a line feed is left out";
	EXPECT_EQ (link->getTitleDisplayObject ()->getParameterTag (), 4201);
	// the template's segment, then the curve's own one (order 1 from 0;0 to 1;1)
	ASSERT_EQ (link->getCurve ()->countSegments (), 2);
	EXPECT_EQ (link->getCurve ()->segmentAt (0)->order, 3.0);
	RepresentationCurve::Segment* own = link->getCurve ()->segmentAt (1);
	EXPECT_EQ (own->order, 1.0);
	EXPECT_EQ (own->endX, 1.0);
	EXPECT_EQ (own->endY, 1.0);
	RepresentationLayer* unknown = root.getPageNode (0)->getLayerNode (0, 1);
	// A link to a name that no page has ends as null, and its text attribute is removed all the
	// same.
	EXPECT_EQ (unknown->getLinkedPageObject (), nullptr);
	EXPECT_FALSE (unknown->getAttributeSet ().hasAttribute ("linkedTo"));
	EXPECT_EQ (root.getPageNode (0)->getLayerNode (0, 2)->getType (), RepresentationLayer::kKnob) << "names compare exactly";
	EXPECT_EQ (root.loadFromStream (nullptr), 1);
}

TEST_F (RepresentationTest, NonAsciiTextsReadAndWriteInOneEncoding)
{
	// UTF-8 in page names, link targets and layer attributes: read as UTF-8,
	// written back as the same bytes, at every round trip.
	const std::string page = "Pegel \xC3\xA4\xE2\x80\x93\xE6\x97\xA5";
	// Has a two-byte and a four-byte character. The second needs two char16 units in UTF-16, so
	// code that handles one unit at a time would break it.
	const std::string style = "rund \xC3\x96\xF0\x9F\x8E\x9A";
	const std::string document =
	    documentAround ("<page name=\"" + page + "\"><cell><layer type=\"link\" linkedTo=\"" + page + "\"/>"
	                    "<layer type=\"Knob\" style=\"" + style + "\" flags=\"\xC3\xA9\"/></cell></page>"
	                    "<page name=\"B\"><cell><layer type=\"link\" linkedTo=\"" + page + "\"/></cell></page>");
	// The fixture's written takes a RepresentationRoot; this one works on the base class and
	// writes the representation through writeRepresentation.
	auto writtenOf = [] (RepresentationRootBase& root) {
		FMemoryStream stream;
		root.writeRepresentation (stream, 0);
		return std::string ((const char*)stream.getData (), size_t (stream.getSize ()));
	};
	RepresentationRootBase root (nullptr, 8);
	read (root, document);
	ASSERT_EQ (root.FNode::countChildren (), 2);
	RepresentationLayer* knob = root.getPageNode (0)->getLayerNode (0, 1);
	ASSERT_NE (knob, nullptr);
	EXPECT_EQ (knob->getTextAttribute ("style"), String (u"rund \u00D6\U0001F39A"));
	// Searching by an attribute compares the decoded text, so the character that needs two units
	// must match here as well.
	EXPECT_EQ (root.getPageNode (0)->findLayerByAttribute ("style", u"rund \u00D6\U0001F39A"), knob);
	EXPECT_EQ (root.getPageNode (1)->getLayerNode (0, 0)->getLinkedPageObject (), root.getPageNode (0));

	const std::string once = writtenOf (root);
	// The search text holds both attributes in a row, which also pins their order to that of the
	// document read.
	EXPECT_NE (once.find (" style=\"" + style + "\" flags=\"\xC3\xA9\""), std::string::npos);
	EXPECT_NE (once.find ("linkedTo=\"" + page + "\""), std::string::npos);
	std::string previous = once;
	// Each round reads what the round before wrote, but is compared with the first output. A
	// change that crept in a little at a time would show.
	for (int round = 0; round < 3; round++)
	{
		SCOPED_TRACE (round);
		RepresentationRootBase again (nullptr, 8);
		read (again, previous);
		const std::string next = writtenOf (again);
		EXPECT_EQ (next, once);
		previous = next;
	}
}

TEST_F (RepresentationTest, BuildersLayOutPagesFromTheParametersAndTheUnits)
{
	// 100 parameters, 80 automatable among them besides the bypass: the
	// automatable ones fill 10 pages of 8 cells and no more.
	load (100);
	RepresentationRoot root (identity ("Generic 8 Cells", ""), effect.get (), 8);
	root.setLayerCount (2);
	// With "Cutoff", "Res" and the bypass, 83 parameters can be automated, while 10 pages of 8
	// cells hold 80. The layout stops at the tenth page and does not add one for the rest.
	ASSERT_TRUE (root.buildFromParameters ());
	ASSERT_EQ (root.FNode::countChildren (), 10);
	RepresentationPage* page = root.getPageNode (0);
	// cell 0: the bypass (a switch: knob and push switch), cell 1: P1 (continuous)
	EXPECT_EQ (page->getLayerNode (0, 0)->getType (), RepresentationLayer::kSwitchKnob);
	EXPECT_EQ (page->getLayerNode (0, 1)->getType (), RepresentationLayer::kSwitch);
	EXPECT_EQ (page->getLayerNode (0, 1)->getTextAttribute ("switchStyle"), String ("pushIncLooped"));
	// In a switch cell the push switch lies with the knob, and it carries no title of its own.
	EXPECT_EQ (page->getLayerNode (0, 1)->getTitleDisplayObject (), nullptr);
	EXPECT_EQ (page->getLayerNode (1, 0)->getType (), RepresentationLayer::kLed);
	// Cell 1 holds parameter 1, and 4201 + 1 = 4202.
	EXPECT_EQ (page->getLayerNode (1, 0)->getParameterTag (), 4202);
	EXPECT_EQ (page->getLayerNode (1, 0)->getTitleDisplayObject ()->nameAt (0), String ("P1"));
	// P5 cannot be automated: P6 follows P4 without a gap
	EXPECT_EQ (page->getLayerNode (5, 0)->getParameterTag (), 4201 + 6);
	// Without an effect there are no parameters to lay out. This builder returns true on success,
	// while buildFromUnits below returns 0 on success and 1 on failure.
	EXPECT_FALSE (RepresentationRoot (identity ("x"), nullptr, 8).buildFromParameters ());

	// The unit tree: the bypass is passed over (the cell titles jump by 2),
	// the root unit without parameters adds no page, its sub-units do.
	effect = nullptr;
	load (3);
	RepresentationRoot units (identity ("Units"), effect.get (), 2);
	EXPECT_EQ (units.buildFromUnits (), 0);
	std::vector<std::string> titles;
	// Turns each page into one line: its title, then the cells' titles, and for a cell with a
	// layer the parameter ID and the layer type. "Cell2:1/0" is the second cell title, parameter
	// 1, type 0; a title without a colon is a cell without a layer.
	for (int32 i = 0; i < units.FNode::countChildren (); i++)
	{
		RepresentationPage* unitPage = units.getPageNode (i);
		std::string line = unitPage->getTitle ().text8 ();
		for (int32 c = 0; c < unitPage->FNode::countChildren (); c++)
		{
			auto* cell = FCast<RepresentationCell> (unitPage->FNode::getChild (c));
			line += std::string (" ") + cell->getTitle ().text8 ();
			if (RepresentationLayer* layer = unitPage->getLayerNode (c, 0))
				line += ":" + std::to_string (layer->getParameterId ()) + "/" + std::to_string (layer->getType ());
		}
		titles.push_back (line);
	}
	// Unit 1 has the bypass and P1 to P3. The bypass uses up the number 1 but gets no cell, so P1
	// and P2 are Cell2 and Cell3 on the first page. P3 is Cell4 on the second, where an empty
	// Cell5 fills the page up. The numbers start again at 1 for the next unit.
	EXPECT_EQ (titles, (std::vector<std::string> {"Osc Cell2:1/0 Cell3:2/0", "Osc Cell4:3/0 Cell5", "Filter Cell1:1000/0 Cell2:1001/0"}));
	EXPECT_EQ (RepresentationRoot (identity ("x"), nullptr, 8).buildFromUnits (), 1);

	// Copying a generic representation of 2 pages into pages of 4 cells of 1 layer.
	RepresentationRoot generic (identity ("Generic 2"), nullptr, 6);
	generic.setLayerCount (2);
	generic.addDefaultChild ();
	generic.addDefaultChild ();
	// Cell 3 fits into a target page of four cells, cell 5 does not. Cells are copied to the same
	// page and position and not laid out anew: otherwise tag 4210, the tenth cell in a row, would
	// land on a third page.
	generic.getPageNode (1)->getLayerNode (3, 0)->setParameterTag (4210);
	generic.getPageNode (1)->getLayerNode (5, 0)->setParameterTag (4211);
	RepresentationRoot target (identity ("Target"), nullptr, 4);
	target.setLayerCount (1);
	target.addDefaultChild ();
	EXPECT_TRUE (target.copyLayersFrom (&generic));
	// The second copy finds two pages and must not add more, which the shape below confirms.
	EXPECT_TRUE (target.copyLayersFrom (&generic)); // the page it lacked was added the first time
	EXPECT_EQ (shape (target), "R[P[C[L],C[L],C[L],C[L]],P[C[L],C[L],C[L],C[L]]]");
	EXPECT_EQ (target.getPageNode (1)->getLayerNode (3, 0)->getParameterTag (), 4210);
	EXPECT_FALSE (target.copyLayersFrom (nullptr));
}

TEST_F (RepresentationTest, FilesAreSavedIntoTheFirstFolderAndFoundThere)
{
	namespace fs = std::filesystem;
	// Both folders lie below the test's own root, so that nothing is read from or written to the
	// user's real folders.
	SysFolders::setOverride (SysFolders::kUserApplicationSupport, (scope.root () / "data").string ().c_str ());
	SysFolders::setOverride (SysFolders::kLocalApplicationSupport, (scope.root () / "local").string ().c_str ());
	load (2);
	RepresentationRoot root (identity ("RW5MC"), effect.get (), 2);
	root.setLayerCount (1);
	root.addDefaultChild ();
	EXPECT_EQ (root.saveToFile (), 0);
	std::string path;
	ASSERT_TRUE (root.buildFilePath ((scope.root () / "data" / "KPX XMLs").string (), path));
	EXPECT_TRUE (fs::exists (path)) << path;

	// Has no effect of its own; the one passed to loadFromFiles serves for that call.
	RepresentationRoot found (identity ("RW5MC"), nullptr, 2);
	EXPECT_EQ (found.loadFromFiles (effect.get (), false), 1) << "the first folder only when searching all";
	EXPECT_EQ (found.loadFromFiles (effect.get (), true), 0);
	EXPECT_EQ (found.getEffect (), nullptr) << "the effect given for the call is let go";
	EXPECT_EQ (shape (found), "R[P[C[L],C[L]]]");
	// Saving fails with 1 when there is no effect.
	EXPECT_EQ (RepresentationRoot (identity ("RW5MC"), nullptr, 2).saveToFile (), 1);
}

TEST_F (RepresentationTest, LinksCountTheirPages)
{
	// Pages linking each other go with the root (the leak check sees the rest);
	// a page taken out of the tree stays alive for the layer that links it.
	auto root = IPtr<RepresentationRootBase>::adopt (new RepresentationRootBase (nullptr, 1));
	root->setLayerCount (1);
	auto* first = FCast<RepresentationPage> (root->addDefaultChild ());
	auto* second = FCast<RepresentationPage> (root->addDefaultChild ());
	// One link is set through the object, the other through the page's interface. Both must come
	// down to the same page object.
	first->getLayerNode (0, 0)->linkPage (second);
	second->getLayerNode (0, 0)->setLinkedPage (static_cast<KpxPlugDevice::IPage*> (first));
	EXPECT_EQ (second->getLayerNode (0, 0)->getLinkedPageObject (), first);
	second->getLayerNode (0, 0)->linkPage (second); // its own page: the root breaks this cycle too
	// Taking the page out does not free it: the release that follows gives up the reference the
	// tree had held. From there on the links keep the page alive.
	root->FNode::removeChild (second);
	second->release ();
	KpxPlugDevice::INode* linked = first->getLayerNode (0, 0)->getLinkedPage ();
	ASSERT_NE (linked, nullptr);
	EXPECT_EQ (String (linked->getName ()), String ("Page X"));
	// The tree takes over a reference with the child, so one has to be added first. Without it,
	// the tree would later give up a reference that belongs to a link.
	second->addRef ();
	root->FNode::addChild (second);
	// At this point the first page links the second, and the second links itself. Plain counting
	// would not free the second page, so the root has to cut the links when it goes.
	root = nullptr;
}

namespace {

/** Quick-control slots that remember their values' tags. */
struct ReprQuickControls : IQuickControls
{
	// One entry per slot; -1 marks a slot that nothing was assigned to.
	std::vector<int32> tags;
	explicit ReprQuickControls (int32 slots) : tags (size_t (slots), -1) {}
	tresult queryInterface (const TUID, void**) override { return kNoInterface; }
	// The objects live on the stack of a test, so the count is a constant and release does not
	// delete anything.
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	int32 countSlots () override { return (int32)tags.size (); }
	UValue* getAssignment (int32) override { return nullptr; }
	// Turns down slots outside the range and values that are not plug-in parameters, and then
	// leaves the tags as they were.
	bool assign (int32 slot, UValue* value) override
	{
		auto* parameter = FCast<KpxParamValue> (value);
		if (slot < 0 || slot >= countSlots () || !parameter)
			return false;
		tags[size_t (slot)] = parameter->getParameterTag ();
		return true;
	}
};

} // namespace

TEST_F (RepresentationTest, TheHostedProcessorFindsBuildsAndFillsQuickControls)
{
	SysFolders::setOverride (SysFolders::kUserApplicationSupport, (scope.root () / "data").string ().c_str ());
	SysFolders::setOverride (SysFolders::kLocalApplicationSupport, (scope.root () / "local").string ().c_str ());
	SysFolders::setOverride (SysFolders::kProgramFolder, (scope.root () / "program").string ().c_str ());
	// Without a representation: the unit tree's first parameters in order,
	// as many as both counts allow.
	ReprTestController::rootParameters = 2;
	load (3);
	ReprQuickControls eight (8);
	EXPECT_TRUE (effect->fillRemoteRepresentation (&eight, nullptr, -1, true));
	// The root unit comes first with IDs 2000 and 2001, then unit 1 with 0 to 3, then unit 2 with
	// 1000 and 1001: 2 + 4 + 2 = 8. The bypass, tag 4201, has a slot here, unlike in the pages
	// built from units.
	EXPECT_EQ (eight.tags, (std::vector<int32> {4201 + 2000, 4201 + 2001, 4201, 4202, 4203, 4204, 4201 + 1000, 4201 + 1001}));
	ReprQuickControls twelve (12);
	EXPECT_TRUE (effect->fillRemoteRepresentation (&twelve, nullptr, -1, true));
	EXPECT_EQ (twelve.tags[7], 4201 + 1001);
	EXPECT_EQ (twelve.tags[8], -1) << "no more than the controller's parameters";
	EXPECT_EQ (effect->queryProgramObject (identity ("Generic 8 Cells", ""), true), nullptr);

	// A controller that writes its own: the first page's cells name the slots.
	effect = nullptr;
	// Set while no plug-in is loaded, so that the next controller answers the representation
	// interface from the start.
	ReprTestController::ownXml =
	    "<kpxXML><representation name=\"Generic 4 Cells\"><page><cell><layer parameterID=\"3\"/></cell>"
	    "<cell><layer/></cell><cell><layer parameterID=\"1000\"/></cell></page></representation></kpxXML>";
	load (3);
	ReprQuickControls four (4);
	EXPECT_TRUE (effect->fillRemoteRepresentation (&four, nullptr, -1, true));
	// Slot 0 gets ID 3, tag 4204. The second cell has a layer without a parameter, and for slot 3
	// there is no cell; both stay at -1, so a gap does not move later cells forward.
	EXPECT_EQ (four.tags, (std::vector<int32> {4204, -1, 4201 + 1000, -1}));

	// For a remote: a written representation of another name is passed
	// over; the generic layout from the parameters, saved, then found again
	// and resized.
	IPtr<RepresentationRoot> made =
	    IPtr<RepresentationRoot>::adopt (effect->buildRemoteRepresentation (identity ("RW5MC"), 2, 1));
	ASSERT_NE (made, nullptr);
	EXPECT_EQ (made->getCellCount (), 2);
	ASSERT_GT (made->FNode::countChildren (), 0);
	// The layout follows the order of the parameter list, where the root unit's parameters stand
	// first, so the first cell has ID 2000 and not 0.
	EXPECT_EQ (made->getPageNode (0)->getLayerNode (0, 0)->getParameterTag (), 4201 + 2000);
	IPtr<RepresentationRoot> again =
	    IPtr<RepresentationRoot>::adopt (effect->buildRemoteRepresentation (identity ("RW5MC"), 4, 2));
	ASSERT_NE (again, nullptr);
	EXPECT_EQ (again->getCellCount (), 4);
	EXPECT_EQ (again->getPageNode (0)->FNode::countChildren (), 4);
	EXPECT_EQ (again->getPageNode (0)->getLayerNode (0, 0)->getParameterTag (), 4201 + 2000) << "read from the saved file";
}

namespace {

/** A remote surface of our own: it walks the devices it is given through
 * their plug device face and reads, of each, the category, the first
 * parameter's title and the representation for its cells. */
struct TestRemoteSurface
{
	struct Seen
	{
		bool face = false;
		// Starts at -1 because an effect with nothing loaded answers 0. The test can so tell an
		// answer from a question that was not asked.
		int32 category = -1;
		std::u16string firstTitle;
		int32 titleTag = 0;
		int32 cells = 0;
		int32 firstTag = 0;
	};
	std::vector<Seen> walk (const std::vector<PDevice*>& devices, const RepresentationIdentity& identity)
	{
		std::vector<Seen> seen;
		for (PDevice* device : devices)
		{
			Seen s;
			void* face = nullptr;
			// A device without this face is not an error: it keeps the default values, and its
			// place in the result still matches its place in the list.
			if (device->queryInterface (IKpxPlugDevice3::iid.toTUID (), &face) == kResultOk && face)
			{
				auto* plug = static_cast<IKpxPlugDevice3*> (face);
				s.face = true;
				s.category = plug->getPluginCategory ();
				// Goes through the tags 4201 to 7200 and stops at the first one with a title. That
				// is the lowest tag, here the bypass with 4201, and not the first parameter in the
				// list.
				for (int32 tag = 4201; tag < 4201 + 3000 && s.firstTitle.empty (); tag++)
					if (plug->isPluginParameterTag (tag))
						if (const char16* title = plug->getParameterUnitName (tag))
						{
							// Copies the text, so the result does not depend on how long the
							// plug-in keeps the pointer valid.
							s.firstTitle = title;
							s.titleTag = tag;
						}
				// The pointer's scope is the if statement, so the representation is let go before
				// the face is released. When null comes back, cells and firstTag stay 0.
				if (IPtr<RepresentationRoot> root =
				        IPtr<RepresentationRoot>::adopt (plug->buildRemoteRepresentation (identity, 2, 1)))
				{
					s.cells = root->getCellCount ();
					if (root->FNode::countChildren () > 0 && root->getPageNode (0)->getLayerNode (0, 0))
						s.firstTag = root->getPageNode (0)->getLayerNode (0, 0)->getParameterTag ();
				}
				// Gives up the reference that queryInterface added.
				plug->release ();
			}
			seen.push_back (s);
		}
		return seen;
	}
};

} // namespace

TEST_F (RepresentationTest, ARemoteSurfaceWalksDevicesThroughTheirPlugDeviceFace)
{
	SysFolders::setOverride (SysFolders::kUserApplicationSupport, (scope.root () / "data").string ().c_str ());
	SysFolders::setOverride (SysFolders::kLocalApplicationSupport, (scope.root () / "local").string ().c_str ());
	SysFolders::setOverride (SysFolders::kProgramFolder, (scope.root () / "program").string ().c_str ());
	// Must be set before load, like the count; the first tag expected below is 4201 + 2000 because
	// of it.
	ReprTestController::rootParameters = 2;
	load (3);
	auto empty = IPtr<KpxCtrlEffect>::adopt (new KpxCtrlEffect);
	TestRemoteSurface surface;
	// The empty effect goes first, so a device that has nothing to offer must not stop the walk
	// before the hosted one.
	const auto seen = surface.walk ({empty.get (), effect.get ()},
	                                identity ("RW5MC"));
	ASSERT_EQ (seen.size (), 2u);
	// Nothing loaded: the face answers, with no titles and no representation.
	EXPECT_TRUE (seen[0].face);
	EXPECT_EQ (seen[0].category, 0);
	EXPECT_TRUE (seen[0].firstTitle.empty ());
	EXPECT_EQ (seen[0].cells, 0);
	// The hosted processor: its plug-in's answers and a representation laid
	// out from its parameters.
	EXPECT_TRUE (seen[1].face);
	EXPECT_EQ (seen[1].category, effect->getPluginCategory ());
	// Takes the expected title from the effect by the tag that the walk found, so the test does
	// not depend on which parameter that was.
	KpxParamValue* first = effect->findParameterValue (seen[1].titleTag);
	ASSERT_NE (first, nullptr);
	String title (first->getTitle ());
	title.toWideString ();
	EXPECT_EQ (seen[1].firstTitle, std::u16string (title.text16 ()));
	EXPECT_FALSE (seen[1].firstTitle.empty ());
	EXPECT_EQ (seen[1].cells, 2);
	EXPECT_EQ (seen[1].firstTag, 4201 + 2000);
	// Tags that are not plug-in parameters have no title.
	EXPECT_EQ (effect->getParameterUnitName (4102), nullptr);
	EXPECT_EQ (effect->getParameterUnitName (4201 + 9999), nullptr);
}

TEST_F (RepresentationTest, ThePreviewShowsPagesCellsAndLayers)
{
	UController controller {1};
	load (2);
	RepresentationRoot root (identity ("RW5MC"), effect.get (), 2);
	// The tree is put together by hand here, not by a builder, so that it holds a knob, a switch,
	// a link without a target, an empty cell and a page without cells.
	auto* page = new RepresentationPage ("Main", 0, 0);
	page->setName ("Main");
	root.FNode::addChild (page);
	auto* full = new RepresentationCell ("Full");
	auto* empty = new RepresentationCell ("Hollow");
	page->FNode::addChild (full);
	page->FNode::addChild (empty);
	auto* knob = new RepresentationLayer ("Knob Layer", RepresentationLayer::kKnob, 0);
	knob->setName ("knob");
	knob->getAttributeSet ().setText16 ("function", u"Volume");
	auto* button = new RepresentationLayer ("Button", RepresentationLayer::kSwitch, 1);
	button->setName ("button");
	button->getAttributeSet ().setText16 ("switchStyle", u"push");
	auto* link = new RepresentationLayer ("Link", RepresentationLayer::kLink, -1);
	link->setName ("link");
	// The order in which the layers are added is the order of the panes checked below.
	for (RepresentationLayer* layer : {knob, button, link})
		full->FNode::addChild (layer);
	root.FNode::addChild (new RepresentationPage ("Bare", 0, 0)); // no cells: left out

	auto view = adoptPtr (root.createView ());
	auto* scroll = FCast<UScrollView> (view.get ());
	ASSERT_NE (scroll, nullptr);
	UView* column = scroll->getClientView ();
	ASSERT_NE (column, nullptr);
	ASSERT_EQ (column->countChildren (), 1);
	UView* row = column->getChildAt (0);
	ASSERT_EQ (row->countChildren (), 3); // the page's name, then its two cells
	auto* name = FCast<ULabel> (row->getChildAt (0));
	ASSERT_NE (name, nullptr);
	EXPECT_EQ (String (name->getName ()).compare (String (u"Main")), 0);
	EXPECT_NE (FCast<UMultiPane> (row->getChildAt (1)), nullptr);
	// A cell without layers is shown as "Empty", not under its own title "Hollow".
	EXPECT_EQ (String (row->getChildAt (2)->getName ()).compare (String (u"Empty")), 0);
	// The view is as high as four rows although it has one, so its height does not shrink to the
	// content.
	EXPECT_EQ (scroll->getFrame ().getHeight (), 4 * row->getFrame ().getHeight ());

	auto* panes = FCast<UMultiPane> (row->getChildAt (1));
	ASSERT_EQ (panes->getPaneCount (), 3);
	UView* knobPanel = panes->getPane (0);
	EXPECT_EQ (knobPanel->getFrame ().getWidth (), 120);
	EXPECT_EQ (knobPanel->getFrame ().getHeight (), 100);
	CmArray knobs;
	knobPanel->collectViewsOfClass ("UKnob", knobs, true);
	ASSERT_EQ (knobs.size (), 1);
	auto* knobControl = FCast<UControl> (knobs.at (0));
	// Parameter ID 0 is the first plug-in tag. The control must use the value object of the effect
	// itself, so that turning the knob in the preview acts on the plug-in.
	EXPECT_EQ (knobControl->getValue (), effect->findParameterValue (KpxCtrlEffect::kFirstPluginTag));
	EXPECT_EQ (knobControl->getTooltipText ().compare (String (u"Knob - Volume")), 0);
	CmArray switches;
	panes->getPane (1)->collectViewsOfClass ("USwitch", switches, true);
	ASSERT_EQ (switches.size (), 1);
	// The order of the parts differs by type: a knob's tooltip names the type first, a switch's
	// the switch style.
	EXPECT_EQ (FCast<UView> (switches.at (0))->getTooltipText ().compare (String (u"push - Switch")), 0);
	// A link without its page says so.
	CmArray linkLabels;
	panes->getPane (2)->collectViewsOfClass ("ULabel", linkLabels, true);
	bool notFound = false;
	// The panel may hold other labels, so the text is searched for in the whole list and not at a
	// fixed place.
	for (int32 i = 0; i < linkLabels.size (); i++)
		notFound |= String (FCast<ULabel> (linkLabels.at (i))->getName ()) == String (u"Link Not Found!");
	EXPECT_TRUE (notFound);

	// The window; a representation without pages opens an empty one.
	UWindow* window = root.showPreview ();
	ASSERT_NE (window, nullptr);
	window->doClose ();
	RepresentationRoot none (identity ("RW5MC"), nullptr, 2);
	// No pages means no view at all, yet the window below still opens; showPreview has to cope
	// with a null view.
	EXPECT_EQ (none.createView (), nullptr);
	UWindow* emptyWindow = none.showPreview ();
	ASSERT_NE (emptyWindow, nullptr);
	emptyWindow->doClose ();
	root.releaseEffect ();
}

TEST_F (RepresentationTest, TheFileMenuCommandsCreateAndLoadWithTheirDialogs)
{
	namespace fs = std::filesystem;
	UController controller {1};
	SysFolders::setOverride (SysFolders::kUserApplicationSupport, (scope.root () / "data").string ().c_str ());
	SysFolders::setOverride (SysFolders::kLocalApplicationSupport, (scope.root () / "local").string ().c_str ());
	load (2);
	// The keys have to be posted before the command is started, because the command returns only
	// after its dialogs have ended. The key 0xFF0D confirms, 0xFF1B cancels.
	auto keys = [&] (std::initializer_list<uint32> pressed) { scope.postKeyPresses (pressed, 50, 200); };
	// Loading before anything was made finds nothing to show.
	keys ({0xFF0D, 0xFF0D, 0xFF0D});
	// The argument chooses the command: true creates a representation, false loads one.
	EXPECT_EQ (effect->runRepresentationCommand (false), nullptr);
	// Create: the defaults confirmed; the file lands under our vendor.
	keys ({0xFF0D, 0xFF0D, 0xFF0D, 0xFF0D});
	UWindow* made = effect->runRepresentationCommand (true);
	ASSERT_NE (made, nullptr);
	made->doClose ();
	// This root is there to work out the file path. Its name and vendor must be the ones the
	// dialogs offer by default, otherwise it looks in another place.
	RepresentationRoot probe (identity ("RW5MC", "Velora Dozu"), effect.get (), 8);
	std::string path;
	ASSERT_TRUE (probe.buildFilePath ((scope.root () / "data" / "KPX XMLs").string (), path));
	EXPECT_TRUE (fs::exists (path)) << path;
	probe.releaseEffect ();
	// Load now finds it; a cancelled dialog ends the command.
	keys ({0xFF0D, 0xFF0D, 0xFF0D});
	UWindow* loaded = effect->runRepresentationCommand (false);
	ASSERT_NE (loaded, nullptr);
	loaded->doClose ();
	keys ({0xFF1B});
	EXPECT_EQ (effect->runRepresentationCommand (true), nullptr);
}

// The "plugin" record: kept by the reader, bounded, its class ID taken
// only as 32 hexadecimal digits.
TEST_F (RepresentationTest, ThePluginRecordIsReadBoundedAndChecked)
{
	// Names are limited to 255 bytes, so 300 are cut to 255.
	const std::string longName (300, 'n');
	// 254 ASCII bytes and a two-byte character: the cut may not split it.
	const std::string splitName = std::string (254, 'a') + "\xC3\xA9" + "z";
	struct Case
	{
		const char8* what;
		std::string classId, name;
		bool hasId;
		size_t nameSize;
	} const cases[] = {
	    {"upper case", "0BEE0000000000010000000200000003", "Gain", true, 4},
	    {"lower case", "0bee0000000000010000000200000003", "Gain", true, 4},
	    {"31 digits", "0BEE000000000001000000020000000", "Gain", false, 4},
	    {"33 digits", "0BEE00000000000100000002000000031", "Gain", false, 4},
	    {"not hex", "0BEE00000000000100000002000000G3", "Gain", false, 4},
	    {"long name", "0BEE0000000000010000000200000003", longName, true, 255},
	    {"character at the cut", "0BEE0000000000010000000200000003", splitName, true, 254},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		// Names and values take turns, and a null pointer ends the list. The pointers refer to the
		// strings of the case, which outlive the call.
		const char8* attributes[] = {"classID", c.classId.c_str (), "name", c.name.c_str (), "vendor", "V", nullptr};
		PluginTag tag;
		tag.readXmlAttributes (attributes);
		EXPECT_EQ (tag.hasClassId, c.hasId);
		if (c.hasId)
		{
			// Upper and lower case digits have to give the same ID.
			EXPECT_EQ (tag.classId, reprTestEffectId);
		}
		// Name and vendor are kept even when the class ID is refused.
		EXPECT_EQ (tag.name.size (), c.nameSize);
		EXPECT_EQ (tag.vendor, "V");
	}
	PluginTag none;
	// A null list counts as one without attributes and leaves the record empty.
	none.readXmlAttributes (nullptr);
	EXPECT_TRUE (none.isEmpty ());
}

// Representation files keep the plug-in record both ways: one written by
// python3's xml.etree is read with its record, written again with it
// (without an effect: no parameter list) and read by xml.etree again.
TEST_F (RepresentationTest, FilesKeepThePluginRecordBothWays)
{
	if (std::system ("python3 -c 'import xml.etree.ElementTree' 2>/dev/null") != 0)
		GTEST_SKIP () << "no python3";
	const std::filesystem::path folder = scope.root ();
	const std::string theirs = (folder / "theirs.xml").string ();
	const std::string ours = (folder / "ours.xml").string ();
	const std::string script = (folder / "repr.py").string ();
	// The script has two modes: write makes the document, read prints the record's three fields
	// with bars between them and no line end. The umlaut is written as a Python escape, so the
	// script itself is plain ASCII.
	std::ofstream (script) << "import sys, xml.etree.ElementTree as E\n"
	                          "if sys.argv[1] == 'write':\n"
	                          "    root = E.Element('kpxXML', version='1.0')\n"
	                          "    E.SubElement(root, 'plugin', classID='0BEE0000000000010000000200000003',\n"
	                          "                 name='Desk <Comp> & \"Co\"', vendor='W\\u00e4rme Audio')\n"
	                          "    r = E.SubElement(root, 'representation', name='Desk', vendor='Reedwick', version='1')\n"
	                          "    E.SubElement(r, 'page', name='Main')\n"
	                          "    E.ElementTree(root).write(sys.argv[2], encoding='UTF-8', xml_declaration=True)\n"
	                          "else:\n"
	                          "    p = E.parse(sys.argv[2]).getroot().find('plugin')\n"
	                          "    print(p.get('classID') + '|' + p.get('name') + '|' + p.get('vendor'), end='')\n";
	ASSERT_EQ (std::system (("python3 '" + script + "' write '" + theirs + "'").c_str ()), 0);
	std::ifstream in (theirs, std::ios::binary);
	const std::string document ((std::istreambuf_iterator<char> (in)), {});

	// Has no effect, so the record it writes later can come only from the document.
	RepresentationRoot root (identity ("Desk"), nullptr, 8);
	read (root, document);
	const PluginTag& tag = root.getPluginTag ();
	ASSERT_TRUE (tag.hasClassId);
	EXPECT_EQ (tag.classId, reprTestEffectId);
	EXPECT_EQ (tag.name, "Desk <Comp> & \"Co\"");
	EXPECT_EQ (tag.vendor, "W\xC3\xA4rme Audio");
	EXPECT_EQ (root.getPageNode (0) != nullptr, true);

	const std::string again = written (root);
	EXPECT_NE (again.find ("\t<plugin classID=\"0BEE0000000000010000000200000003\" name=\"Desk &lt;Comp> &amp; "
	                       "&quot;Co&quot;\" vendor=\"W\xC3\xA4rme Audio\"/>\r"),
	           std::string::npos)
	    << again;
	EXPECT_EQ (again.find ("Parameters ID List"), std::string::npos) << "no effect, no parameters";
	std::ofstream (ours, std::ios::binary) << again;
	FILE* pipe = popen (("python3 '" + script + "' read '" + ours + "'").c_str (), "r");
	ASSERT_NE (pipe, nullptr);
	std::string answer;
	char buffer[256];
	// Reads until fread returns 0, at the end of the output. The bytes are appended by count, as
	// the buffer has no terminating zero.
	while (size_t got = std::fread (buffer, 1, sizeof (buffer), pipe))
		answer.append (buffer, got);
	// Returns the exit status of the command, so a script that stopped with an error is noticed
	// here and not just as a wrong answer.
	EXPECT_EQ (pclose (pipe), 0);
	EXPECT_EQ (answer, "0BEE0000000000010000000200000003|Desk <Comp> & \"Co\"|W\xC3\xA4rme Audio");

	// Read back by us: the same record; a root bound to an effect of that
	// class writes the registry's record instead.
	RepresentationRoot back (identity ("Desk"), nullptr, 8);
	read (back, again);
	EXPECT_EQ (back.getPluginTag ().name, tag.name);
	load (3);
	RepresentationRoot bound (identity ("Desk"), effect.get (), 8);
	read (bound, again);
	// The record read from the file has the same class ID but another name; the registry's name
	// wins for a bound root. Its ampersand is escaped on the way out.
	EXPECT_NE (written (bound).find ("name=\"Repr &amp; Test\""), std::string::npos);
	// Without an effect and without a record there is nothing to write.
	RepresentationRoot empty (identity ("Desk"), nullptr, 8);
	FMemoryStream stream;
	EXPECT_EQ (empty.writeXml (stream, 0), 1);
}
