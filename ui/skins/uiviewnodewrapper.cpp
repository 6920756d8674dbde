/*
 * Answers a plug-in's questions about one skin node by reading the borrowed node afresh on each
 * call. Name, title, tooltip and attribute texts are copied into members, so each such answer
 * overwrites the previous one of its kind. Property texts instead point straight into the node's
 * children. Without a node, texts come back empty or null and numbers as the caller's default.
 */
#include "ui/skins/uiviewnodewrapper.h"

#include "ui/skins/skinnodes.h"
#include "ui/skins/uiwizard.h"

#include <cstdlib>
#include <cstring>

FViewNodeWrapper::FViewNodeWrapper (FViewNode* node) : node (node) {}

tresult FViewNodeWrapper::queryInterface (const TUID _iid, void** obj)
{
	if (FUnknown::iid.equals (_iid) || IViewNode::iid.equals (_iid))
	{
		// The answered pointer carries its own reference, which the caller must release.
		addRef ();
		*obj = static_cast<IViewNode*> (this);
		return kResultOk;
	}
	*obj = nullptr;
	return kNoInterface;
}

uint32 FViewNodeWrapper::addRef ()
{
	return (uint32)++count;
}

uint32 FViewNodeWrapper::release ()
{
	// The result is kept in a local because the member is gone once the wrapper deletes itself.
	const int32 left = --count;
	if (left == 0)
		delete this;
	return (uint32)left;
}

const char16* FViewNodeWrapper::getName ()
{
	name.assignUtf8 (node ? node->name.c_str () : "");
	return name.text16 ();
}

const char16* FViewNodeWrapper::getTitle ()
{
	// As the node's view shows it: translated unless written as "titleNT".
	title = node ? UIWizard::shownTitle (node->title, node->translateTitle) : String ();
	return title.text16 ();
}

const char16* FViewNodeWrapper::getTooltip ()
{
	tooltip.assignUtf8 (node ? node->tooltip.c_str () : "");
	return tooltip.text16 ();
}

const char8* FViewNodeWrapper::getAttribute (const char8* wanted)
{
	if (!node || !wanted)
		return nullptr;
	// The attributes as the node writes them.
	SkinAttributes list;
	auto put = [&list] (const char8* key, const std::string& value) {
		if (!value.empty ())
			setXmlAttribute (list, key, value.c_str ());
	};
	put ("name", node->name);
	put ("data", node->data);
	// Written as left, top, width, height once one of them is nonzero: left 10 and top 20 alone
	// give "10,20,0,0".
	if (node->width || node->height || node->left || node->top)
		put ("size", std::to_string (node->left) + "," + std::to_string (node->top) + "," + std::to_string (node->width) +
		                 "," + std::to_string (node->height));
	put ("title", node->title);
	put ("tip", node->tooltip);
	put ("tipexID", node->tooltipId);
	put ("command", node->command);
	put ("cursor", node->cursor);
	const char8* value = getXmlAttribute (list, wanted);
	if (!value)
		return nullptr;
	// The list ends with this call, so the text is copied to a member that outlives it.
	attribute = value;
	return attribute.c_str ();
}

int32 FViewNodeWrapper::getAttributeInt (const char8* wanted, int32 defaultValue)
{
	// This goes through the shared attribute text, so it replaces what an earlier getAttribute
	// answered.
	const char8* value = getAttribute (wanted);
	if (!value || !*value)
		return defaultValue;
	SkinAttributes one {{wanted, value}};
	int32 result = defaultValue;
	return getXmlAttributeInt (one, wanted, result) ? result : defaultValue;
}

FTagNode* FViewNodeWrapper::propertyAt (int32 index) const
{
	if (!node || index < 0)
		return nullptr;
	int32 n = 0;
	// The index counts property children only, since n advances just on a type match: with
	// property, view, property, index 1 is the third child.
	for (FTagNode* child : node->getChildren ())
		if (child->getType () == kTagProperty && n++ == index)
			return child;
	return nullptr;
}

int32 FViewNodeWrapper::countProperties ()
{
	int32 n = 0;
	if (node)
		for (FTagNode* child : node->getChildren ())
			n += child->getType () == kTagProperty;
	return n;
}

const char8* FViewNodeWrapper::getPropertyName (int32 index)
{
	FTagNode* property = propertyAt (index);
	return property ? property->name.c_str () : nullptr;
}

const char8* FViewNodeWrapper::getPropertyValueAt (int32 index)
{
	FTagNode* property = propertyAt (index);
	return property ? property->data.c_str () : nullptr;
}

const char8* FViewNodeWrapper::getProperty (const char8* wanted)
{
	return node && wanted ? node->getPropertyValue (wanted) : nullptr;
}

int32 FViewNodeWrapper::getPropertyInt (const char8* wanted, int32 defaultValue)
{
	const char8* value = getProperty (wanted);
	// Text without leading digits gives 0, not the default; "12px" gives 12.
	return value ? std::atoi (value) : defaultValue;
}

bool FViewNodeWrapper::getPropertyBool (const char8* wanted, bool defaultValue)
{
	const char8* value = getProperty (wanted);
	if (!value)
		return defaultValue;
	// The word is case-sensitive: "True" and "2" are false, "01" is true.
	return std::strcmp (value, "true") == 0 || std::atoi (value) == 1;
}
