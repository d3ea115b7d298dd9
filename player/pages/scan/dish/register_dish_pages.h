// The makers of the dish set-up pages, registered with the page factory.
#pragma once

class PageFactory;

void RegisterDishPages(PageFactory& factory);
