import { prepareI18n } from '@/i18n';
import { mountFloatPage } from './floatPage';

// The widget's label is in the interface language: its texts first.
void prepareI18n().then(() => mountFloatPage(document.body));
