#include "platform/linux/desktop/common/modalsessions.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Windows by number; a child names its owner.
struct ModalTestWindows
{
	int main = 1, dialog = 2, sheetOfDialog = 3, childOfMain = 4, inner = 5, popupOfInner = 6;
	std::map<const void*, const void*> owners{{&sheetOfDialog, &dialog}, {&childOfMain, &main}, {&popupOfInner, &inner}};
	DesktopModalSessions::BelongsTo belongsTo ()
	{
		return [this] (const void* window, const void* modal) {
			auto found = owners.find (window);
			return found != owners.end () && found->second == modal;
		};
	}
};

} // namespace

TEST (DesktopModalSessions, TheTopmostModalWindowDecidesWhichInputIsDelivered)
{
	DesktopModalSessions sessions;
	ModalTestWindows w;
	const auto belongs = w.belongsTo ();
	// Nothing modal: everything is delivered.
	EXPECT_TRUE (sessions.accepts (&w.main, belongs));

	sessions.begin (&w.dialog, false);
	// (window, delivered) while the dialog runs.
	struct Case
	{
		const void* window;
		bool delivered;
	} outer[] = {{&w.main, false},         {&w.childOfMain, false}, {&w.dialog, true},
	             {&w.sheetOfDialog, true}, {nullptr, true},         {&w.inner, false}};
	for (const Case& c : outer)
		EXPECT_EQ (sessions.accepts (c.window, belongs), c.delivered);

	// A nested run: the inner one decides, the outer dialog is blocked too.
	sessions.begin (&w.inner, true);
	EXPECT_EQ (sessions.top (), &w.inner);
	EXPECT_FALSE (sessions.accepts (&w.dialog, belongs));
	EXPECT_FALSE (sessions.accepts (&w.sheetOfDialog, belongs));
	EXPECT_TRUE (sessions.accepts (&w.popupOfInner, belongs));
	EXPECT_TRUE (sessions.accepts (nullptr, belongs));

	// Ending the inner one restores the outer one's filtering.
	sessions.end (&w.inner);
	for (const Case& c : outer)
		EXPECT_EQ (sessions.accepts (c.window, belongs), c.delivered);
	sessions.end (&w.dialog);
	EXPECT_TRUE (sessions.isEmpty ());
	EXPECT_TRUE (sessions.accepts (&w.main, belongs));

	// A window that goes takes all its entries along; ending an unknown
	// window changes nothing.
	sessions.begin (&w.dialog, true);
	sessions.begin (&w.inner, false);
	sessions.begin (&w.dialog, false);
	sessions.end (&w.main);
	EXPECT_EQ (sessions.count (), 3);
	sessions.forget (&w.dialog);
	EXPECT_EQ (sessions.count (), 1);
	EXPECT_EQ (sessions.top (), &w.inner);
}
