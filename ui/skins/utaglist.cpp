#include "ui/skins/utaglist.h"

#include "core/fstring.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiwizard.h"

void UTagList::addItem (const char8* name, const char8* title, const char8* data)
{
	items.push_back ({name ? name : "", title ? title : "", data ? data : ""});
}

const UTagList::Item& UTagList::at (int32 index) const
{
	static const Item empty;
	return index >= 0 && index < count () ? items[(size_t)index] : empty;
}

UTagList* UTagList::fromNode (const FTagNode& node)
{
	UTagList* list = nullptr;
	for (const FTagNode* child : node.getChildren ())
	{
		if (child->getType () != kTagItem)
			continue;
		if (!list)
			list = new UTagList;
		const auto* item = static_cast<const FTagItemNode*> (child);
		std::string title = item->title;
		if (item->translateTitle)
			title = String (UIWizard::translateSkinText (item->title.c_str ())).text8 ();
		list->addItem (item->name.c_str (), title.c_str (), item->data.c_str ());
	}
	return list;
}
