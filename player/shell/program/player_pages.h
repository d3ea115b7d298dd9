// The pages the player builds in place of their stubs: one list for the program, the tools that
// run its main window and the tests, so none of them meets a stub the program does not have.
#pragma once

class PageFactory;

void RegisterPlayerPages(PageFactory& pages);
