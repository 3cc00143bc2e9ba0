#pragma once
// The start's firewall step: the configured port asked of firewalld on the system bus, and the
// user told when other computers cannot reach it. Without a Qt application object (the headless
// start) one is made for the question.
void checkFirewallOnStart();
