/*
 * Builds the three values the dialog edits, runs the skin's template on them and hands the outcome
 * back. The constructor fills the values and preselects the stored arrangement, the setters change
 * them afterwards, and takeResult reads them out and writes the arrangement to the settings for
 * the next dialog. The values are looked up by the strings given to addValue, so those names have
 * to stay the same in the constructor, the setters and takeResult.
 */
#include "editors/mixer/paddbusdialog.h"

#include "editors/clips/aspeakermenus.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/iptr.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "ui/views/umodaldialog.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (PAddBusDialog, &FController::metaClass, 0);

namespace {

FDefaults* addBusSettings (bool create)
{
	return FDefaultPool::instance ().findGroup (PAddBusDialog::kSettingsGroup, 0, create);
}

} // namespace

int32 PAddBusDialog::getStoredArrangement ()
{
	// This start value is the answer when the settings group does not exist; reading asks for the
	// group without creating it.
	int32 type = ASpeakerArrangement::kStereo;
	if (FDefaults* group = addBusSettings (false))
		group->getInt (kArrangementKey, type);
	return type;
}

PAddBusDialog::PAddBusDialog (const char16* dialogTitle, const char16* initialName, bool count, bool monoOrStereo)
: title (dialogTitle ? dialogTitle : u""), showName (initialName != nullptr), showCount (count)
{
	// The value exists even without a name row; showName then keeps it out of the result.
	auto* name = new UStringValue;
	if (initialName)
		name->setText (String (initialName));
	values.addValue (name, nullptr, 0, "name");

	auto menu = adoptPtr (new UMenu);
	if (monoOrStereo)
	{
		menu->appendItem (speakerArrangementName (ASpeakerArrangement::kMonoType, false), ASpeakerArrangement::kMonoType,
		                  nullptr);
		menu->appendItem (speakerArrangementName (ASpeakerArrangement::kStereo, false), ASpeakerArrangement::kStereo,
		                  nullptr);
	}
	else
		fillArrangementMenu (menu.get (), nullptr, 0, ASpeakerArrangement::kLastType);
	// In tag mode the value is the arrangement type itself, not the item's position in the menu.
	configuration = new UMenuValue (menu.get (), UMenuValue::kTagMode);
	configuration->updateRange ();
	values.addValue (configuration, nullptr, 0, "configuration");
	int32 type = getStoredArrangement ();
	// Only the dialog falls back to stereo here: the stored type stays as it is until takeResult
	// overwrites it.
	if (monoOrStereo && type > ASpeakerArrangement::kStereo)
		type = ASpeakerArrangement::kStereo;
	// A stored type the menu does not offer (another edition's) gives stereo.
	if (!menu->findItemByTag (type))
		type = ASpeakerArrangement::kStereo;
	configuration->setValue (type);

	auto* number = new UIntValue (1, kMaxCount);
	number->setValue (1);
	values.addValue (number, nullptr, 0, "count");
}

PAddBusDialog::~PAddBusDialog () = default;

bool PAddBusDialog::testCondition (const char8* name)
{
	if (!name)
		return false;
	const ConstString key (name);
	if (key.compare (ConstString ("showName")) == 0)
		return showName;
	if (key.compare (ConstString ("showCount")) == 0)
		return showCount;
	// Unknown names count as false, as does a null name.
	return false;
}

int32 PAddBusDialog::getArrangementType () const
{
	return configuration->getValue ();
}

void PAddBusDialog::setArrangementType (int32 type)
{
	// A type the menu does not offer leaves the present choice alone, such as a wider one in a
	// mono-or-stereo dialog.
	if (configuration->getMenu () && configuration->getMenu ()->findItemByTag (type))
		configuration->setValue (type);
}

void PAddBusDialog::setName (const char16* text)
{
	if (auto* name = FCast<UStringValue> (values.findValue ("name")))
		name->setText (String (text ? text : u""));
}

void PAddBusDialog::setCount (int32 count)
{
	// Out-of-range counts move to the nearest end: 0 becomes 1 and 250 becomes 100.
	if (UValue* number = values.findValue ("count"))
		number->setValue (std::clamp (count, 1, kMaxCount));
}

void PAddBusDialog::takeResult (String& name, int32& arrangementType, int32* count)
{
	arrangementType = getArrangementType ();
	if (FDefaults* group = addBusSettings (true))
		group->setInt (kArrangementKey, arrangementType);
	// Emptied first, so that without a name row the caller gets an empty name and not its own old
	// text.
	name.assign (u"");
	if (auto* text = FCast<UStringValue> (values.findValue ("name")); text && showName)
		name.assign (text->getText ());
	// Without a count row the result is 1, whatever setCount put into the value.
	if (count)
		*count = showCount ? std::clamp (values.findValue ("count")->getValue (), 1, kMaxCount) : 1;
}

bool PAddBusDialog::runAndGetResult (String& name, int32& arrangementType, int32* count)
{
	// Without an OK the outputs and the stored arrangement stay untouched.
	if (!runTemplateDialog (kTemplate, static_cast<IController*> (this), 0, title.text16 ()))
		return false;
	takeResult (name, arrangementType, count);
	return true;
}
