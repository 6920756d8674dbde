// What the control modules set up before the user interface starts: classes
// the registry makes by name and by class ID, the start-up hooks that give
// skins their classes, and the interface and class IDs with the objects that
// answer them.
#include "core/classfactory.h"
#include "core/ipersistent.h"
#include "core/istring.h"
#include "core/fstringmatcher.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "core/stringobject.h"
#include "core/updatehandler.h"
#include "storage/fattributes.h"
#include "ui/app/uapplication.h"
#include "storage/fconsole.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/base/unode.h"
#include "ui/controllers/fcontroller.h"
#include "ui/controllers/iplugincontroller.h"
#include "ui/controllers/uplugincontroller.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/umatrixvalue.h"
#include "ui/graphics/udrawcontext.h"
#include "ui/graphics/uoffscreencontext.h"
#include "ui/menus/upresetlistvalue.h"
#include "ui/platform/iplatformeventhandler.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uplugskin.h"
#include "values/ufloatvalue.h"
#include "values/ustringvalue.h"
#include "values/uvalueproxy.h"
#include "values/valueregistrations.h"
#include "ui/views/ihostview.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uhostview.h"
#include "ui/views/uplugview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Takes over the reference the object was created with, so the caller adds none. The way leads
// through FObject because a class that also implements interfaces has more than one FUnknown base,
// and a direct conversion would be ambiguous.
template <class Object> IPtr<FUnknown> made (Object* object)
{
	return IPtr<FUnknown>::adopt (static_cast<FObject*> (object));
}

// True when the object hands out a pointer for the ID. A null object, a failing result and a
// success with a null pointer all count as no answer, and face is then left unwritten. The face
// handed back is borrowed: it stays valid only while the caller holds the object.
bool answers (FUnknown* object, const FUID& id, void** face = nullptr)
{
	void* out = nullptr;
	if (!object || object->queryInterface (id.toTUID (), &out) != kResultOk || !out)
		return false;
	// A successful query adds a reference. It is given back at once, or each check would leave its
	// object alive for good.
	static_cast<FUnknown*> (out)->release ();
	if (face)
		*face = out;
	return true;
}

} // namespace

// Pins what the registry knows by name. A record is checked for parent and version, then an object
// is made from the same name and has to report that name itself. The second half looks at the
// state in which the factories leave their objects.
TEST (ControlRegistrations, ClassesByNameHaveTheirParentsVersionsAndObjects)
{
	ClassFactory* registry = ClassFactory::instance ();
	ASSERT_NE (registry, nullptr);
	struct Case
	{
		const char* name;
		const char* parent; ///< a class up the record's parent chain
		int16 version;
	};
	const Case cases[] = {
	    {"UColumn", "CmObject", 2},          {"UColumnList", "CmObject", 1},
	    {"UPresetListValue", "UValue", 0},   {"UTree", "CmObject", 0},
	    {"UNode", "CmObject", 0},            {"CustomPart", "CmObject", 0},
	    {"CustomPartCollection", "CmObject", 0},
	};
	for (const Case& c : cases)
	{
		const MetaClass* record = registry->findByName (c.name);
		ASSERT_NE (record, nullptr) << c.name;
		// The question goes to the parent and not to the record, so a class cannot pass by being
		// its own kind. The class named may be further up: for UPresetListValue, UValue need not
		// be the direct parent.
		EXPECT_TRUE (record->getParent () && record->getParent ()->isKindOf (c.parent)) << c.name;
		EXPECT_EQ (record->getVersion (), c.version) << c.name;
		// The registry hands over a reference with the new object; adopt takes it, and the object
		// goes at the end of each round.
		auto object = IPtr<FObject>::adopt (registry->createObject (c.name));
		ASSERT_NE (object, nullptr) << c.name;
		// Catches a name registered with the factory of another class, such as that of a base.
		EXPECT_STREQ (object->getClassName (), c.name);
	}

	// What the factories make.
	auto list = IPtr<FObject>::adopt (registry->createObject ("UColumnList"));
	auto* columns = FCast<UColumnList> (list.get ());
	ASSERT_NE (columns, nullptr);
	// The number a list has when made by name, without arguments from a caller. Code that makes
	// lists through the registry starts from this state.
	EXPECT_EQ (columns->getFlags (), 3);
	EXPECT_EQ (columns->count (), 0);
	auto one = IPtr<FObject>::adopt (registry->createObject ("UColumn"));
	auto* column = FCast<UColumn> (one.get ());
	ASSERT_NE (column, nullptr);
	EXPECT_EQ (column->getWidth (), 0);
	// A column from the factory has no width and no texts, yet its flags are not zero.
	EXPECT_EQ (column->getFlags (), 0x13u);
	EXPECT_TRUE (column->getTitle ().isEmpty ());
	EXPECT_TRUE (column->getTooltip ().isEmpty ());
	auto presets = IPtr<FObject>::adopt (registry->createObject ("UPresetListValue"));
	auto* presetValue = FCast<UPresetListValue> (presets.get ());
	ASSERT_NE (presetValue, nullptr);
	EXPECT_EQ (presetValue->getPresetList (), nullptr);
	// With no preset list there is nothing to select, and the value says so with -1. A 0 could be
	// taken for a first entry.
	EXPECT_EQ (presetValue->getValue (), -1);
	auto tree = IPtr<FObject>::adopt (registry->createObject ("UNode"));
	ASSERT_NE (FCast<UNode> (tree.get ()), nullptr);
	EXPECT_EQ (FCast<UNode> (tree.get ())->countChildren (), 0);
}

// Pins what the registry makes from a class ID. The pointer it returns must already be the
// interface listed in the case, since a caller who knows only the ID will cast it straight to that
// interface. The object behind it is then reached through FObject to learn its class.
TEST (ControlRegistrations, ClassesByIdAnswerTheInterfaceOfTheirId)
{
	ClassFactory* registry = ClassFactory::instance ();
	struct Case
	{
		FUID id;
		const char* className;
		FUID face; ///< the interface the registry's answer is
	};
	// Two IDs may lead to one class: IPolygon and IPolygon2 both make a UHostPolygon, and both
	// return its IPolygon2 face. The last row uses an interface ID as class ID and gets that very
	// interface.
	const Case cases[] = {
	    {UMatrixValue::kClassID, "UMatrixValue", IValue2::iid},
	    {IPolygon::iid, "UHostPolygon", IPolygon2::iid},
	    {IPolygon2::iid, "UHostPolygon", IPolygon2::iid},
	    {IHostView::iid, "UHostView", IHostView::iid},
	};
	for (const Case& c : cases)
	{
		const MetaClass* record = registry->findByClassId (c.id.toTUID ());
		ASSERT_NE (record, nullptr) << c.className;
		// The record carries no name, so such a class cannot be found by name. The object still
		// knows its own, as checked below.
		EXPECT_EQ (record->getClassName (), nullptr) << c.className << ": registered by ID only";
		auto object = IPtr<FUnknown>::adopt (registry->createInstance (c.id.toTUID ()));
		ASSERT_NE (object, nullptr) << c.className;
		void* face = nullptr;
		ASSERT_TRUE (answers (object.get (), c.face, &face)) << c.className;
		// An object with several bases has several addresses. Equal pointers show that
		// createInstance returned the face itself and not some other FUnknown of the object.
		EXPECT_EQ (face, static_cast<void*> (object.get ())) << c.className << ": the answer is that interface";
		void* base = nullptr;
		// The returned pointer is an interface and must not be cast to FObject directly, as the
		// two may lie at different addresses. Asking for FObject's ID gives the right address.
		ASSERT_TRUE (answers (object.get (), FObject::iid, &base)) << c.className;
		EXPECT_STREQ (static_cast<FObject*> (base)->getClassName (), c.className);
	}
	// The host view made by ID wants the focus.
	auto view = IPtr<FUnknown>::adopt (registry->createInstance (IHostView::iid.toTUID ()));
	void* base = nullptr;
	ASSERT_TRUE (answers (view.get (), FObject::iid, &base));
	// The void pointer holds the address of the FObject part, so it has to become an FObject
	// first. Only the second cast may adjust it to the UHostView.
	EXPECT_TRUE (static_cast<UHostView*> (static_cast<FObject*> (base))->wantsFocus ());
}

namespace {

/** Offers the value "pad". */
class PadValueOwner : public FController
{
public:
	// Stands in for the controller of a skin page: the pad control in the template is named after
	// the value offered here.
	DECLARE_ABSTRACT_CMCLASS (PadValueOwner, FController)
	IPtr<UIntValue> pad = adoptPtr (new UIntValue (0, 10));
	// Returns a borrowed pointer; the member keeps the value alive as long as the owner. The name
	// must not be null, since a string is built from it.
	UValue* findValue (const char8* name) override { return std::string (name) == "pad" ? pad.get () : nullptr; }
};
DEFINE_ABSTRACT_FCLASS (PadValueOwner, &FController::metaClass, 1);

/** The two views a skin makes of the hooks' classes, or what it makes in
 * their place. */
std::vector<std::string> skinViewClasses ()
{
	UIWizard wizard;
	// The control names its class in the class attribute and the view in its name attribute. The
	// control's own name, "pad", is the one PadValueOwner answers. Both elements are in the
	// template whether or not their classes are registered, so the same text serves before and
	// after the hooks.
	const std::string text = R"(<skin><templates><template name="Page">
	  <control class="clipping-pad" name="pad" size="0,0,100,50"/>
	  <view name="overlayview" size="0,60,100,80"/>
	</template></templates></skin>)";
	String error, context;
	EXPECT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context)) << error.text8 ();
	auto owner = adoptPtr (new PadValueOwner);
	// The owner is declared before the page and so outlives it, which keeps the value "pad" alive
	// for the page's controls.
	auto page = IPtr<UBaseView>::adopt (wizard.createTemplateView ("Page", owner.get ()));
	// If no page is made the list stays empty. That equals neither of the lists the test expects,
	// so the failure shows there as well.
	std::vector<std::string> classes;
	for (int32 i = 0; page && i < page->countChildren (); i++)
		classes.push_back (page->getChildAt (i)->getClassName ());
	return classes;
}

} // namespace

// Shows that the two skin classes come from their start-up hooks and from nowhere else. The same
// skin is built twice, once with the classes taken out and once after the hooks have run, and the
// children made are compared. The registries are shared by the whole process, so the state found
// is noted first and restored at the end.
TEST (ControlRegistrations, StartupHooksGiveSkinsTheirClassesOnlyWhenRun)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	// A hook is found by its name together with the flag and the number, so the calls further down
	// must pass the same three.
	EXPECT_TRUE (OneTimeProcedure::isRegistered (true, "UClippingPad", 25));
	EXPECT_TRUE (OneTimeProcedure::isRegistered (true, "UOverlayView", 25));
	// Whatever ran before: the classes are gone until the hooks run.
	const bool padBefore = isControlClassRegistered ("clipping-pad");
	const bool overlayBefore = isViewClassRegistered ("overlayview");
	unregisterControlClass ("clipping-pad");
	unregisterViewClass ("overlayview");

	EXPECT_FALSE (isControlClassRegistered ("clipping-pad"));
	EXPECT_FALSE (isViewClassRegistered ("overlayview"));
	std::vector<std::string> before = skinViewClasses ();
	// One entry and not two: the unknown control leaves no child at all, while the unknown view is
	// replaced by a UView.
	EXPECT_EQ (before, (std::vector<std::string>{"UView"})) << "no pad; a plain view for the overlay";

	// The checks that follow mean nothing unless the hook was found, so the test stops here if it
	// was not.
	ASSERT_TRUE (OneTimeProcedure::runRegistered (true, "UClippingPad", 25));
	ASSERT_TRUE (OneTimeProcedure::runRegistered (true, "UOverlayView", 25));
	EXPECT_TRUE (isControlClassRegistered ("clipping-pad"));
	EXPECT_TRUE (isViewClassRegistered ("overlayview"));
	// The children appear in the order of the template, the pad before the overlay.
	EXPECT_EQ (skinViewClasses (), (std::vector<std::string>{"UClippingPad", "UOverlayView"}));

	// Only removal is needed here. A class that was registered before has been put back by its
	// hook just now.
	if (!padBefore)
		unregisterControlClass ("clipping-pad");
	if (!overlayBefore)
		unregisterViewClass ("overlayview");
}

// Replaces the service that takes commands with a recorder, runs one hook and compares what it
// added. Order counts as well as content, since the entries are compared by position.
TEST (ControlRegistrations, TheInlineCommandsReachTheCommandManagerFromTheirHook)
{
	uitest::HeadlessScope scope; // puts the services back
	struct Added
	{
		// Kept as strings and not as the pointers received, because the texts need not last beyond
		// the call.
		std::string category, name;
		UKeyCode key;
	};
	std::vector<Added> added;
	// The recorder holds the list by reference and must not be called once the test has ended; the
	// scope takes it out of the services again.
	uiServices ().addKeyedCommand = [&] (const char8* category, const char8* name, const UKeyCode& key) {
		added.push_back ({category, name, key});
	};
	ASSERT_TRUE (OneTimeProcedure::runRegistered (true, "UPopupOverlayHandler", 50));
	// The loop below reads three entries, so any other number has to stop the test first.
	ASSERT_EQ (added.size (), 3u);
	const char* names[] = {"Inline: View Layout", "Inline: Settings", "Inline: Key Commands"};
	for (size_t i = 0; i < 3; i++)
	{
		EXPECT_EQ (added[i].category, "Windows");
		EXPECT_EQ (added[i].name, names[i]);
		// The keys run on from the one after F1: i = 0 gives kVKeyF1 + 1 and i = 2 gives kVKeyF1 +
		// 3, each with Shift.
		EXPECT_EQ (added[i].key, UKeyCode (0, uint8 (kVKeyF1 + 1 + i), kShiftModifier)) << names[i];
	}
}

// A caller may ask for any of the three interfaces and get the same address, so a pointer to one
// of them equals a pointer to another. Code that compares values by their interface pointers
// depends on this.
TEST (ControlRegistrations, TheThreeValueInterfacesAnswerOnePointer)
{
	auto value = IPtr<UValue>::adopt (new UValue);
	void* faces[3] = {};
	const FUID ids[3] = {IParameter::iid, IValue::iid, IValue2::iid};
	// The query starts at the FObject part, so it has to find its way across to the value
	// interfaces.
	for (int32 i = 0; i < 3; i++)
		ASSERT_TRUE (answers (static_cast<FObject*> (value.get ()), ids[i], &faces[i])) << i;
	EXPECT_EQ (faces[0], faces[1]);
	EXPECT_EQ (faces[1], faces[2]);
	// Compared with the IValue2 part of the object and not with the object's own address, which
	// may be another one.
	EXPECT_EQ (faces[0], static_cast<void*> (static_cast<IValue2*> (value.get ())));
}

// Holds every listed ID against its written form, so that a changed digit is noticed: outside code
// finds interfaces by these numbers alone. Where a row can make an object, that object must also
// answer. A new ID needs a row here, with an owner if something in this program can be made that
// answers it.
TEST (ControlRegistrations, EveryIdTextAndTheObjectThatAnswersIt)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	using Owner = std::function<IPtr<FUnknown> ()>;
	// The inner function keeps its own copy of the ID. The parameter is a reference and may be
	// gone by the time the row is run.
	auto byClassId = [] (const FUID& id) -> Owner {
		return [id] { return IPtr<FUnknown>::adopt (ClassFactory::instance ()->createInstance (id.toTUID ())); };
	};
	// Functions and not objects: each row makes its object only when its turn comes and lets it go
	// before the next row.
	const Owner value = [] { return made (new UValue); };
	const Owner hostView = [] { return made (new UHostView); };
	const Owner polygon = [] { return made (new UHostPolygon); };
	const Owner matrix = [] { return made (new UMatrixValue); };
	const Owner attributes = [] { return made (new FAttributes); };
	const Owner text = [] { return made (new StringObject); };
	// An empty function tests as false. Rows that use it have only their text and their uniqueness
	// checked.
	const Owner none; // asked of other objects, or declared only
	struct Row
	{
		// The default face is an invalid ID, which means that the object is asked for the row's
		// own ID.
		Row (const char* text, const FUID& id, Owner owner, const FUID& face = FUID ())
		: text (text), id (id), owner (std::move (owner)), face (face)
		{
		}
		const char* text;
		FUID id;
		Owner owner;
		FUID face; ///< for a class ID: what the object made answers
	};
	// Rows for class IDs name a face as well, because a class ID says what to make and is not
	// itself an interface to ask for. Rows for interface IDs leave the face out.
	const Row rows[] = {
	    // The plug-in user-interface interfaces, in their order.
	    {"A009BE6EDD754DCAB927D8C84A9E5AB5", IParameter::iid, value},
	    {"2E61B9C2AB2F47C99CFB458BDB6E4E1F", IValue::iid, value},
	    {"F9EAE1EF63734416856041B38BF8BB15", IValue2::iid, value},
	    {"D2D767F5A3B74B448A8A83FD04C1B489", ValueClassIDs::kBoolValue, byClassId (ValueClassIDs::kBoolValue), IValue2::iid},
	    {"037B1E33F364453992F209B82602C80B", ValueClassIDs::kIntDefValue, byClassId (ValueClassIDs::kIntDefValue), IValue2::iid},
	    {"6120B9B17B6444D5A6FFFC83C0E7C1C7", ValueClassIDs::kFloatDefValue, byClassId (ValueClassIDs::kFloatDefValue), IValue2::iid},
	    {"96512EB92DE84960B2684A131CF7C5F8", ValueClassIDs::kStringValue, byClassId (ValueClassIDs::kStringValue), IValue2::iid},
	    {"5730772A32DA4950BD57EC7C821EDC4E", ValueClassIDs::kStringListValue,
	     byClassId (ValueClassIDs::kStringListValue), IValue2::iid},
	    {"D96D547FA0C44C71B62932490B911ACD", IStringList::iid, [] { return made (new UStringListValue); }},
	    {"5FAA79E61AD74E6083C7F1E38AEB62CA", IFloatValue::iid, [] { return made (new UFloatValue); }},
	    {"ACA107D0C45E49F8A7D3B51BAB303194", IValueTransformTarget::iid,
	     [] { return made (new UFloatTransformValue); }},
	    {"2F0E2EE301CB4B5E9548EDEAC4200FE0", IValueTransformer::iid, none}, // the mixer's volume value
	    {"8464205A8C3F40ADB1273E73E5E485B7", ValueClassIDs::kFloatTransformValue,
	     byClassId (ValueClassIDs::kFloatTransformValue), IValue2::iid},
	    {"BCF128DBB1E4433CB899ADB4F76493CB", IStringRepresentation::iid, none}, // the mixer's name formatters
	    {"12DEC1ED2E634D77976DD55B472A38FF", IStringRepresentationTarget::iid, value},
	    {"E0D57FEA26C34C06AAD697C8D61F8B57", ValueClassIDs::kValueProxy, byClassId (ValueClassIDs::kValueProxy), IValue2::iid},
	    {"927906DE33A4469A8026B022A5D977B0", ValueClassIDs::kAliasValue, byClassId (ValueClassIDs::kAliasValue), IValue2::iid},
	    {"24D943E2145043029D43C3130C41CC2A", IValueProxy::iid, [] { return made (new UValueProxy); }},
	    {"0466B781A08611D5BECC00A0C9A636BC", IPlugController::iid, [] { return made (new UPluginValue); }},
	    {"4C9BD1A468FB4D778DEDCCF94F01415D", IPlugController2::iid, none}, // the application: below
	    {"E9E38A1DBFA84FBFA35B5F00907B66E1", IPlugSubControllerProvider::iid, none},
	    {"FD4E5827C8984306B49DF0B78A80AF22", IPlugEditController::iid, none},
	    {"0466B782A08611D5BECC00A0C9A636BC", PlugInterfaceIDs::kPlugDeviceObject, none},
	    {"4E1CA221835F4145AA605EE81C07BE14", IPlugApplyHandler::iid, none},
	    {"53D29FE8ED00400B9E6D4DD80444B116", IPlugViewCreator::iid, none},
	    {"5BC32507D06049EAA6151B522B755B29", IPlugView::iid,
	     [] { return made (new UHostPlugView (new UView (URect (0, 0, 10, 10)))); }},
	    {"367FAF01AFA946938D4DA2A0ED0882A3", IPlugFrame::iid,
	     [] { return made (new UPlugView (URect (0, 0, 10, 10), u"", nullptr)); }},
	    {"D2AA03D238EA4B559227188471F765D7", IConsole::iid, [] { return made (new FStdConsole); }},
	    {"FE89F65FC2784099AD9C9424A61BC938", IHostView::iid, hostView},
	    {"D47F07780AAA4C74897CA808AC43B590", IHostView2::iid, hostView},
	    {"C20ABAD503D5446287B7D4B21E78DCBB", IHostView3::iid, hostView},
	    {"3FD38672A1AF419CAD4952AF0E5667E1", PlugInterfaceIDs::kHostViewSpare, none},
	    {"86135F85D5524AFD8F7C3C4175F9B657", IHostViewClient2::iid, none},
	    {"64838A5F614D4DEEABFDE7DDA5C160BA", IHostViewClientMouse::iid, none},
	    {"A142ACACFCE644C39771DD295901F67F", IScheme::iid, hostView},
	    {"C2E0503B2162487BAE0B1DEF5C41B8B8", IDrawContext::iid, [] { return made (new UOffscreenContext); }},
	    {"5C208435B7864DC6BD23ED67324F04E1", IPolygon::iid, polygon},
	    {"6A193D38C39C4CA7862CB9CC6D95E92A", IPolygon2::iid, polygon},
	    {"6A1937C85B9B4C5FBAA6082CEEAB330F", IPlugParameterListeners::iid, none},
	    {"AF872C1862314AFFB586506090323835", IPlugParameterFlags::iid, none},
	    {"BB0E69FE9D7242C8B875F92ABE66FAAA", IPlugViewProviderObsolete::iid, none},
	    {"0466B783A08611D5BECC00A0C9A636BC", IPlugSkinProvider::iid, none},
	    {"4B99140E67E44D4CA93F8F4FCEE79F70", IPlugFileAccess::iid, none},
	    {"5DB44BA4F1F741D5BD3121B958BA994B", IPlugViewCreatorObsolete::iid, none},
	    {"BA4A53577FBD4845AC119E97FE77D756", PlugInterfaceIDs::kPlugControllerSpare, none},
	    // The other modules' IDs.
	    {"60796A4B556A4B8E8BCFAFB5DB6FAEEF", IMatrixDef::iid, none}, // the export's cycle-marker table
	    {"27394E7F5D1246309A0A04BBC58F9AAF", IMatrix::iid, matrix},
	    {"C1B3E7B472C54C608ED701E1DA039AB6", UMatrixValue::kClassID, byClassId (UMatrixValue::kClassID), IValue2::iid},
	    {"455ACF6C1D1747EBB78FB2E456CA94C8", IPlugViewValueLookup::iid, none},
	    {"B6213A5678D9408FA6D6D1ABE7E72A54", PlugInterfaceIDs::kPlugViewSpare, none},
	    {"5D7CEF773A1048BEB6E0C9149579F055", IPresetValueHook::iid, [] { return made (new UPresetControllerHook); }},
	    {"62500DD36F164BFAA4360878BED83119", IPlatformInfo::iid,
	     [] { return IPtr<FUnknown>::share (getPlatformInfo ()); }},
	    {"58EC82908C224BF085CDD8D367EFA7C1", IStringMatcher::iid, [] { return made (new FStringMatcher (u"a")); }},
	    {"EFBC3501F61F4C7BB1A518C47BACC952", IObjectDescription::iid,
	     [] { return made (new FObjectDescription (nullptr, u"a", u"")); }},
	    {"CC440AC5F1DE450FAC421669B21DCC07", IObjectDescriptionList::iid,
	     [] { return made (new FObjectDescriptionList); }},
	    {"897D53D5DB8B4232A2D72FE3F83ED9B0", IStringMatchResultList::iid, [] { return made (new FStringMatchList); }},
	    {"0000000000000000C000000000000046", FUnknown::iid, value},
	    {"F99DB7A30FC14821800B0CF98E348EDF", IString::iid, text},
	    {"550798BC872049DB84920A153B50B7A8", IStringResult::iid, text},
	    {"F52B7AAEDE72416D8AF18ACE9DD7BD5E", IDependent::iid, value},
	    {"F5246D5686544D60B026AFB57B697B37", IUpdateHandler::iid,
	     [] { return IPtr<FUnknown>::share (static_cast<FObject*> (UpdateHandler::instance ())); }},
	    {"BA1A46373C9F46D0A65DBA0EB85DA829", IPersistent::iid, none}, // asked of outside objects
	    {"FA1E32F9CA6D46F5A982F956B1191B58", IAttributes::iid, attributes},
	    {"1382126AFECA487197D52A45B042AE99", IAttributes2::iid, attributes},
	    {"D45406B93A2D44439DAD9BA985A1454B", kAttributeHolderIID, none},
	};
	// Collects the texts already met, so that one ID given to two interfaces, or a row pasted
	// twice, is reported.
	std::vector<std::string> seen;
	for (const Row& row : rows)
	{
		// Cleared before use and sized by FUID itself, so the text is complete and ends with a
		// zero.
		char digits[FUID::kStringSize] = {};
		row.id.toString (digits);
		EXPECT_STREQ (digits, row.text);
		EXPECT_EQ (std::count (seen.begin (), seen.end (), row.text), 0) << row.text << " is listed twice";
		seen.push_back (row.text);
		if (!row.owner)
			continue;
		IPtr<FUnknown> owner = row.owner ();
		// A row that should make an object but gets null ends the whole test, so the rows after it
		// go unchecked until that is mended.
		ASSERT_NE (owner, nullptr) << row.text;
		// Two examples: the row of IParameter has no face, so the value is asked for IParameter
		// itself; the row of kBoolValue has one, so the object made from that class ID is asked
		// for IValue2.
		EXPECT_TRUE (answers (owner.get (), row.face.isValid () ? row.face : row.id)) << row.text;
	}

	// IDependent is FObject's own face, at the object's address.
	auto plain = IPtr<FObject>::adopt (new FObject);
	void* dependent = nullptr;
	ASSERT_TRUE (answers (plain.get (), IDependent::iid, &dependent));
	// Code that holds an FObject may therefore use its address as that of an IDependent, and the
	// other way round.
	EXPECT_EQ (dependent, static_cast<void*> (plain.get ()));

	// The application answers plug-ins' conditions with its features.
	struct FeatureApplication : UApplication
	{
		// Exists only to supply the constructor arguments.
		FeatureApplication () : UApplication (0, "Test") {}
	};
	auto application = adoptPtr (new FeatureApplication);
	const UFeature features[] = {{"on", 1.0}, {"off", 0.0}};
	// The count is passed separately and has to match the array.
	application->setFeatures (features, 2);
	void* face = nullptr;
	ASSERT_TRUE (answers (application.get (), IPlugController2::iid, &face));
	auto* conditions = static_cast<IPlugController2*> (face);
	EXPECT_EQ (conditions->checkCondition ("on"), kResultOk);
	// A feature with the value 0.0 and a name that is not listed give the same result, so a
	// plug-in cannot tell the two apart. Only "on", with 1.0, is answered with kResultOk.
	EXPECT_EQ (conditions->checkCondition ("off"), kResultFalse);
	EXPECT_EQ (conditions->checkCondition ("unknown"), kResultFalse);
	void* back = nullptr;
	ASSERT_TRUE (answers (conditions, FObject::iid, &back)) << "the face leads back to the application";
	// The way back has to end at the FObject part of the same application. A separate helper
	// object answering for the conditions would have another address.
	EXPECT_EQ (back, static_cast<void*> (static_cast<FObject*> (application.get ())));
}
