import { mountFloatPage } from './floatPage';

mountFloatPage(document.body);
