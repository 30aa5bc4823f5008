#pragma once

// The "Supplies/Aides Menu"; returns to the hunting menu on Q.
void SuppliesMenu();
